/*
 * Forwards each call to the definition of the C library function that follows this library in the
 * dynamic linker's search order. Every method keeps its pointer in a local static, so dlsym runs
 * on the first call and later ones, from any thread, reuse the result. Return values and errno
 * pass back untouched, so callers handle failures as they would with the C library. dup3() is the
 * one method that chooses between two functions.
 */
#include "RealLibc.h"

#include <dlfcn.h>
#include <sys/ioctl.h>

namespace {

// The next definition of `name` after this library's, looked up once.
template <typename Function> Function* next(const char* name) {
    // RTLD_NEXT searches from the object that contains this call, so the lookup has to stay in
    // this library; made from another one, it would start elsewhere.
    return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

} // namespace

int RealLibc::openat(int directory, const char* path, int flags, mode_t mode) {
    // The ellipsis matches the C prototype, so mode travels as a variadic argument; it matters
    // when flags ask for a new file.
    static auto* function = next<int(int, const char*, int, ...)>("openat");
    return function(directory, path, flags, mode);
}

int RealLibc::close(int fd) {
    static auto* function = next<int(int)>("close");
    return function(fd);
}

int RealLibc::dup(int fd) {
    static auto* function = next<int(int)>("dup");
    return function(fd);
}

// For example, dup3(5, 5, 0) returns 5 through dup2, while the same pair with O_CLOEXEC fails with
// EINVAL.
int RealLibc::dup3(int fd, int target, int flags) {
    static auto* dup2Function = next<int(int, int)>("dup2");
    static auto* dup3Function = next<int(int, int, int)>("dup3");
    // dup3 refuses fd == target, which dup2 allows; dup2 is what a call without flags was.
    return flags == 0 ? dup2Function(fd, target) : dup3Function(fd, target, flags);
}

int RealLibc::fcntl(int fd, int command, void* argument) {
    // Commands without an argument, such as F_GETFL, can be given null here, since they ignore it.
    static auto* function = next<int(int, int, ...)>("fcntl");
    return function(fd, command, argument);
}

int RealLibc::ioctl(int fd, unsigned long request, void* argument) {
    static auto* function = next<int(int, unsigned long, ...)>("ioctl");
    return function(fd, request, argument);
}

void* RealLibc::mmap(void* address, std::size_t length, int protection, int flags, int fd,
                     off_t offset) {
    static auto* function = next<void*(void*, std::size_t, int, int, int, off_t)>("mmap");
    return function(address, length, protection, flags, fd, offset);
}

ssize_t RealLibc::read(int fd, void* buffer, std::size_t size) {
    static auto* function = next<ssize_t(int, void*, std::size_t)>("read");
    return function(fd, buffer, size);
}

int RealLibc::poll(pollfd* fds, nfds_t count, int timeout) {
    static auto* function = next<int(pollfd*, nfds_t, int)>("poll");
    return function(fds, count, timeout);
}

int RealLibc::ppoll(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask) {
    static auto* function = next<int(pollfd*, nfds_t, const timespec*, const sigset_t*)>("ppoll");
    return function(fds, count, timeout, mask);
}

int RealLibc::fstatat(int directory, const char* path, struct stat* status, int flags) {
    static auto* function = next<int(int, const char*, struct stat*, int)>("fstatat");
    return function(directory, path, status, flags);
}

int RealLibc::statx(int directory, const char* path, int flags, unsigned mask,
                    struct statx* status) {
    static auto* function = next<int(int, const char*, int, unsigned, struct statx*)>("statx");
    return function(directory, path, flags, mask, status);
}

int RealLibc::faccessat(int directory, const char* path, int mode, int flags) {
    static auto* function = next<int(int, const char*, int, int)>("faccessat");
    return function(directory, path, mode, flags);
}

int RealLibc::statfs(const char* path, struct statfs* status) {
    static auto* function = next<int(const char*, struct statfs*)>("statfs");
    return function(path, status);
}

int RealLibc::fstatfs(int fd, struct statfs* status) {
    static auto* function = next<int(int, struct statfs*)>("fstatfs");
    return function(fd, status);
}
