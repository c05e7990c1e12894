#pragma once

#include <cstddef>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>

// The C library's own functions behind the ones this library stands in for, found with
// dlsym(RTLD_NEXT): what every call that is not about a fake node goes on to.
class RealLibc {
public:
    static int openat(int directory, const char* path, int flags, mode_t mode);
    static int close(int fd);
    static int dup(int fd);
    static int dup3(int fd, int target, int flags);
    static int fcntl(int fd, int command, void* argument);
    static int ioctl(int fd, unsigned long request, void* argument);
    static void* mmap(void* address, std::size_t length, int protection, int flags, int fd,
                      off_t offset);
    static ssize_t read(int fd, void* buffer, std::size_t size);
    static int poll(pollfd* fds, nfds_t count, int timeout);
    static int ppoll(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask);
    static int fstatat(int directory, const char* path, struct stat* status, int flags);
    static int statx(int directory, const char* path, int flags, unsigned mask,
                     struct statx* status);
    static int faccessat(int directory, const char* path, int mode, int flags);
    static int statfs(const char* path, struct statfs* status);
    static int fstatfs(int fd, struct statfs* status);
};
