// An empty program that each layer library is linked into whole: an object of the layer that
// uses a layer it does not declare leaves an undefined reference, and the build fails.
int main() {
    return 0;
}
