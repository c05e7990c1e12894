/* Bench-only preload: fsync and fdatasync return at once, to show what the durable writes cost
   in a capture step. */
int fsync(int fd) {
    (void)fd;
    return 0;
}

int fdatasync(int fd) {
    (void)fd;
    return 0;
}
