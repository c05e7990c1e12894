// The C library functions this library stands in for while it is preloaded. Each one handles
// the fake nodes (a path /dev/videoN that is plugged, or a descriptor of an open fake node) and
// passes everything else on to the C library unchanged. GStreamer's v4l2src and device provider
// and our own V4L2 code reach the nodes only through these.

#include "FileTable.h"
#include "OpenFile.h"
#include "RealLibc.h"
#include "SysfsEntry.h"
#include "WebcamDevice.h"
#include "Webcams.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <linux/magic.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#define EXPORTED __attribute__((visibility("default")))

namespace {

// NotOurs sends the call on to the C library, Found is answered from the fake device, and Missing
// fails with ENOENT without asking the C library at all.
enum class Lookup { NotOurs, Found, Missing };

// Under the launcher every /dev/videoN is a fake one: a node that is not plugged is missing,
// even if the machine has a real camera of that name.
bool underLauncher() {
    // Worked out at the first call and kept for the life of the process, so later changes to what
    // unavailableReason() checks have no effect.
    static const bool Under = SysfsEntry::unavailableReason().empty();
    return Under;
}

std::shared_ptr<WebcamDevice> deviceAt(const char* path, Lookup& lookup) {
    const int index = Webcams::nodeIndex(path);
    if (index < 0) {
        lookup = Lookup::NotOurs;
        return nullptr;
    }
    auto device = Webcams::instance().device(index);
    // With node 3 not plugged, /dev/video3 is Missing under the launcher, but NotOurs without it,
    // so a real camera of that name can still be opened there.
    lookup = device ? Lookup::Found : (underLauncher() ? Lookup::Missing : Lookup::NotOurs);
    return device;
}

// Reports an errno value the way the C library does, so that a wrapper can return the result
// directly.
int failWith(int error) {
    errno = error;
    return -1;
}

// An open of a plugged node: an eventfd, non-blocking and close-on-exec as asked.
int openNode(const std::shared_ptr<WebcamDevice>& device, int flags) {
    // The eventfd gives the application a real kernel descriptor, which the real poll() can wait
    // on together with ordinary ones. Its counter starts at 0, so it is not readable yet.
    const int fd = eventfd(0, ((flags & O_NONBLOCK) ? EFD_NONBLOCK : 0) |
                                  ((flags & O_CLOEXEC) ? EFD_CLOEXEC : 0));
    if (fd < 0) {
        return -1;
    }
    // A second descriptor of the same eventfd goes to the OpenFile, so signalling does not depend
    // on the number the application holds and may close. The null argument asks for the lowest
    // free number from 0 up. RealLibc is called directly so that this copy never enters the
    // FileTable.
    const int signalFd = RealLibc::fcntl(fd, F_DUPFD_CLOEXEC, nullptr);
    if (signalFd < 0) {
        // Saved first because close() may overwrite the errno that explains the failure.
        const int error = errno;
        RealLibc::close(fd);
        return failWith(error);
    }
    // Registered before the number is returned, so the caller's first ioctl() or mmap() on it
    // already finds the open file.
    FileTable::instance().add(fd, std::make_shared<OpenFile>(device, signalFd));
    return fd;
}

// Every open variant ends here. The directory matters only for paths passed on, since deviceAt()
// decides from the path alone.
int openPath(int directory, const char* path, int flags, mode_t mode) {
    Lookup lookup = Lookup::NotOurs;
    const auto device = deviceAt(path, lookup);
    if (lookup == Lookup::Found) {
        return openNode(device, flags);
    }
    if (lookup == Lookup::Missing) {
        return failWith(ENOENT);
    }
    return RealLibc::openat(directory, path, flags, mode);
}

mode_t modeArgument(int flags, va_list arguments) {
    return (flags & (O_CREAT | O_TMPFILE)) ? mode_t(va_arg(arguments, int)) : 0;
}

// A new descriptor for the same open file: dup() and its relatives.
int duplicated(int fd, int copy) {
    // A negative copy is a failed duplication and is returned with nothing registered. Otherwise
    // both numbers share one OpenFile, and closing one of them leaves the other working.
    if (copy >= 0) {
        if (auto file = FileTable::instance().find(fd)) {
            FileTable::instance().add(copy, std::move(file));
        }
    }
    return copy;
}

int fcntlCall(int fd, int command, void* argument) {
    // These two commands create a descriptor, so the new number must be registered too. Any other
    // command acts on the eventfd itself; setting O_NONBLOCK, for instance, changes the eventfd's
    // own flags.
    if (command == F_DUPFD || command == F_DUPFD_CLOEXEC) {
        return duplicated(fd, RealLibc::fcntl(fd, command, argument));
    }
    return RealLibc::fcntl(fd, command, argument);
}

int ioctlCall(int fd, unsigned long request, void* argument) {
    // Holding the shared pointer keeps the open file alive during the request, even if another
    // thread closes fd in the meantime.
    const auto file = FileTable::instance().find(fd);
    if (file == nullptr) {
        return RealLibc::ioctl(fd, request, argument);
    }
    // The kernel takes the request as a 32-bit number: a caller that holds it in an int (as
    // PipeWire's V4L2 plugin does) hands over VIDIOC_* codes with the sign bit set widened to
    // 64 bits, which the kernel cuts back and so must the fake node.
    const int error = file->device().ioctl(*file, static_cast<unsigned int>(request), argument);
    // The device answers with 0 or an errno value, while callers of ioctl() expect -1 with errno
    // set.
    return error == 0 ? 0 : failWith(error);
}

void* mmapCall(void* address, std::size_t length, int protection, int flags, int fd, off_t offset) {
    // An anonymous mapping passes -1 as fd, which is never in the table, so it goes straight to
    // the C library.
    const auto file = FileTable::instance().find(fd);
    if (file == nullptr) {
        return RealLibc::mmap(address, length, protection, flags, fd, offset);
    }
    int error = 0;
    void* mapped = file->device().map(address, length, protection, flags, offset, error);
    errno = error;
    return mapped;
}

// After an unplug a node's files poll as errors (and hung up), as a V4L2 node does once its
// device is unregistered; the eventfd was made readable so that the wait ended.
int withUnplugErrors(pollfd* fds, nfds_t count, int result) {
    // A failed poll has already set errno, and its result is handed back untouched.
    if (result < 0) {
        return result;
    }
    // Counted afresh, because the real poll may or may not have counted an unplugged file already.
    // If it returned 1 for an ordinary descriptor and a camera without events has been unplugged,
    // the result becomes 2.
    int ready = 0;
    for (nfds_t i = 0; i < count; ++i) {
        const auto file = FileTable::instance().find(fds[i].fd);
        if (file != nullptr && !file->device().isConnected()) {
            // Replaces whatever the eventfd reported, so its readability does not show up as a
            // frame. POLLERR and POLLHUP are reported whether asked for or not, as poll() does,
            // but POLLPRI only if it is in events.
            fds[i].revents = short(POLLERR | POLLHUP | (fds[i].events & POLLPRI));
        }
        ready += fds[i].revents != 0 ? 1 : 0;
    }
    return ready;
}

// Writes status only for Found; with the other two results the caller must fill it or fail.
Lookup statPath(const char* path, struct stat* status) {
    Lookup lookup = Lookup::NotOurs;
    const auto device = deviceAt(path, lookup);
    if (lookup == Lookup::Found) {
        *status = device->nodeStatus();
    }
    return lookup;
}

int statAt(int directory, const char* path, struct stat* status, int flags) {
    // An empty path with AT_EMPTY_PATH means the descriptor itself, which is how fstatCall() gets
    // here. A descriptor outside the table falls through to the real fstatat() with the same
    // arguments.
    if ((flags & AT_EMPTY_PATH) && path != nullptr && path[0] == '\0') {
        if (const auto file = FileTable::instance().find(directory)) {
            *status = file->device().nodeStatus();
            return 0;
        }
    }
    switch (statPath(path, status)) {
    case Lookup::Found:
        return 0;
    case Lookup::Missing:
        return failWith(ENOENT);
    case Lookup::NotOurs:
        break;
    }
    return RealLibc::fstatat(directory, path, status, flags);
}

int fstatCall(int fd, struct stat* status) {
    // Written as an empty-path lookup so that fake and ordinary descriptors take the same route as
    // the path-based calls.
    return statAt(fd, "", status, AT_EMPTY_PATH);
}

statx_timestamp statxTime(const timespec& time) {
    // Nanoseconds stay below 1,000,000,000 and so fit 32 bits; the last member is reserved and
    // left at 0.
    return {time.tv_sec, std::uint32_t(time.tv_nsec), 0};
}

void toStatx(const struct stat& status, unsigned mask, struct statx& out) {
    // Clears the fields not set below, such as size, blocks and birth time.
    out = {};
    // Tells the caller which fields count: asked for the basic stats plus STATX_BTIME, it reports
    // only the basic ones, so the zero birth time is not taken for a real one.
    out.stx_mask = STATX_BASIC_STATS & mask;
    out.stx_blksize = std::uint32_t(status.st_blksize);
    out.stx_nlink = std::uint32_t(status.st_nlink);
    out.stx_uid = status.st_uid;
    out.stx_gid = status.st_gid;
    out.stx_mode = std::uint16_t(status.st_mode);
    out.stx_ino = status.st_ino;
    out.stx_atime = statxTime(status.st_atim);
    out.stx_mtime = statxTime(status.st_mtim);
    out.stx_ctime = statxTime(status.st_ctim);
    // statx carries device numbers split in two: rdev is the device the node stands for, dev the
    // file system that holds the node.
    out.stx_rdev_major = major(status.st_rdev);
    out.stx_rdev_minor = minor(status.st_rdev);
    out.stx_dev_major = major(status.st_dev);
    out.stx_dev_minor = minor(status.st_dev);
}

int accessAt(int directory, const char* path, int mode, int flags) {
    Lookup lookup = Lookup::NotOurs;
    deviceAt(path, lookup);
    if (lookup == Lookup::Found) {
        // A plugged node can be read and written but not executed. F_OK is 0, so a plain existence
        // check succeeds as well.
        return (mode & X_OK) ? failWith(EACCES) : 0;
    }
    if (lookup == Lookup::Missing) {
        return failWith(ENOENT);
    }
    return RealLibc::faccessat(directory, path, mode, flags);
}

// libudev accepts a device directory only on sysfs (it checks the file system of the directory
// it reached); the launcher's /sys/class is a tmpfs, so under /sys a tmpfs says it is sysfs.
int asSysfs(int result, struct statfs* status, const char* path) {
    // The result is tested first because a failed call leaves status unfilled. The path is
    // compared as text: /sys/class/video4linux qualifies, while a relative path to the same
    // directory does not.
    if (result == 0 && status->f_type == TMPFS_MAGIC && underLauncher() && path != nullptr &&
        std::strncmp(path, "/sys/", 5) == 0) {
        status->f_type = SYSFS_MAGIC;
    }
    return result;
}

std::string descriptorPath(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    // readlink() adds no terminating zero, so the string is built from the returned length. On
    // failure it is empty, which asSysfs() leaves alone.
    const ssize_t length = readlink(link, target, sizeof target - 1);
    return length > 0 ? std::string(target, std::size_t(length)) : std::string();
}

int fstatfsCall(int fd, struct statfs* status) {
    const int result = RealLibc::fstatfs(fd, status);
    // Only a tmpfs can need the change, so other file systems are spared the lookup of the
    // descriptor's path.
    if (result != 0 || status->f_type != TMPFS_MAGIC) {
        return result;
    }
    return asSysfs(result, status, descriptorPath(fd).c_str());
}

// Plugs the nodes a separately started program was given in VISTREL_WEBCAM_CONFIG.
__attribute__((constructor)) void plugConfiguredNodes() {
    // Runs while the library is being loaded, before main(), so the nodes are there when the
    // program first looks for cameras.
    const std::string problems = Webcams::instance().plugFromEnvironment();
    if (!problems.empty()) {
        // A bad configuration is only reported; the program still starts.
        std::fprintf(stderr, "vistrel webcam: %s\n", problems.c_str());
    }
}

} // namespace

// NOLINTBEGIN(readability-identifier-naming): the C library's own names
extern "C" {

EXPORTED int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    // AT_FDCWD makes a relative path start from the working directory, as open() does.
    return openPath(AT_FDCWD, path, flags, mode);
}

EXPORTED int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return openPath(AT_FDCWD, path, flags, mode);
}

EXPORTED int openat(int directory, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return openPath(directory, path, flags, mode);
}

EXPORTED int openat64(int directory, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return openPath(directory, path, flags, mode);
}

// The checked variants that _FORTIFY_SOURCE builds call for opens without a mode.
EXPORTED int __open_2(const char* path, int flags) {
    return openPath(AT_FDCWD, path, flags, 0);
}

EXPORTED int __open64_2(const char* path, int flags) {
    return openPath(AT_FDCWD, path, flags, 0);
}

EXPORTED int __openat_2(int directory, const char* path, int flags) {
    return openPath(directory, path, flags, 0);
}

EXPORTED int __openat64_2(int directory, const char* path, int flags) {
    return openPath(directory, path, flags, 0);
}

EXPORTED int close(int fd) {
    // Forgotten before the real close: once the number is free, another thread's open may receive
    // it, and a later remove() would drop that new file's entry.
    FileTable::instance().remove(fd);
    return RealLibc::close(fd);
}

EXPORTED int dup(int fd) noexcept {
    // The copy has to be registered, or ioctl() on it would reach the bare eventfd.
    return duplicated(fd, RealLibc::dup(fd));
}

EXPORTED int dup2(int fd, int target) noexcept {
    if (fd != target) {
        // The kernel closes the old target itself, without a call to close() above, so its entry
        // is dropped here. Otherwise an ordinary file copied onto that number would still be
        // treated as a fake node.
        FileTable::instance().remove(target);
    }
    return duplicated(fd, RealLibc::dup3(fd, target, 0));
}

EXPORTED int dup3(int fd, int target, int flags) noexcept {
    // With equal numbers dup3() fails with EINVAL and closes nothing, so the entry must stay.
    if (fd != target) {
        FileTable::instance().remove(target);
    }
    return duplicated(fd, RealLibc::dup3(fd, target, flags));
}

EXPORTED int fcntl(int fd, int command, ...) {
    va_list arguments;
    va_start(arguments, command);
    // Depending on the command the third argument is an int, a pointer or absent. It is fetched as
    // one pointer-sized value and handed on uninterpreted.
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    return fcntlCall(fd, command, argument);
}

EXPORTED int fcntl64(int fd, int command, ...) {
    va_list arguments;
    va_start(arguments, command);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    return fcntlCall(fd, command, argument);
}

EXPORTED int ioctl(int fd, unsigned long request, ...) noexcept {
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    return ioctlCall(fd, request, argument);
}

EXPORTED void* mmap(void* address, size_t length, int protection, int flags, int fd,
                    off_t offset) noexcept {
    return mmapCall(address, length, protection, flags, fd, offset);
}

EXPORTED void* mmap64(void* address, size_t length, int protection, int flags, int fd,
                      off64_t offset) noexcept {
    return mmapCall(address, length, protection, flags, fd, offset);
}

// uvcvideo offers no read() I/O.
EXPORTED ssize_t read(int fd, void* buffer, size_t size) {
    // A read that got through would reach the eventfd and take its count, and with it the
    // readiness that poll() waits for.
    if (FileTable::instance().find(fd) != nullptr) {
        return failWith(EINVAL);
    }
    return RealLibc::read(fd, buffer, size);
}

EXPORTED ssize_t __read_chk(int fd, void* buffer, size_t size, size_t) {
    // Goes through read() above, so fortified callers get the same EINVAL for a fake node.
    return read(fd, buffer, size);
}

EXPORTED int poll(pollfd* fds, nfds_t count, int timeout) {
    // The real poll does the waiting, on eventfds and ordinary descriptors alike; only its results
    // are adjusted afterwards.
    return withUnplugErrors(fds, count, RealLibc::poll(fds, count, timeout));
}

EXPORTED int __poll_chk(pollfd* fds, nfds_t count, int timeout, size_t) {
    return poll(fds, count, timeout);
}

EXPORTED int ppoll(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask) {
    return withUnplugErrors(fds, count, RealLibc::ppoll(fds, count, timeout, mask));
}

EXPORTED int __ppoll_chk(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask,
                         size_t) {
    return ppoll(fds, count, timeout, mask);
}

EXPORTED int stat(const char* path, struct stat* status) noexcept {
    return statAt(AT_FDCWD, path, status, 0);
}

EXPORTED int stat64(const char* path, struct stat64* status) noexcept {
    // The cast relies on stat and stat64 having the same layout, as they do on 64-bit Linux. The
    // other stat64 wrappers depend on this too.
    return statAt(AT_FDCWD, path, reinterpret_cast<struct stat*>(status), 0);
}

EXPORTED int lstat(const char* path, struct stat* status) noexcept {
    // statAt() answers for a plugged node before the flag is used, so not following links matters
    // only for paths passed on.
    return statAt(AT_FDCWD, path, status, AT_SYMLINK_NOFOLLOW);
}

EXPORTED int lstat64(const char* path, struct stat64* status) noexcept {
    return statAt(AT_FDCWD, path, reinterpret_cast<struct stat*>(status), AT_SYMLINK_NOFOLLOW);
}

EXPORTED int fstat(int fd, struct stat* status) noexcept {
    return fstatCall(fd, status);
}

EXPORTED int fstat64(int fd, struct stat64* status) noexcept {
    return fstatCall(fd, reinterpret_cast<struct stat*>(status));
}

EXPORTED int fstatat(int directory, const char* path, struct stat* status, int flags) noexcept {
    return statAt(directory, path, status, flags);
}

EXPORTED int fstatat64(int directory, const char* path, struct stat64* status, int flags) noexcept {
    return statAt(directory, path, reinterpret_cast<struct stat*>(status), flags);
}

// The versioned entry points of programs built against a C library before 2.33 (libgudev is).
EXPORTED int __xstat(int, const char* path, struct stat* status) {
    return statAt(AT_FDCWD, path, status, 0);
}

EXPORTED int __xstat64(int, const char* path, struct stat64* status) {
    return statAt(AT_FDCWD, path, reinterpret_cast<struct stat*>(status), 0);
}

EXPORTED int __lxstat(int, const char* path, struct stat* status) {
    return statAt(AT_FDCWD, path, status, AT_SYMLINK_NOFOLLOW);
}

EXPORTED int __lxstat64(int, const char* path, struct stat64* status) {
    return statAt(AT_FDCWD, path, reinterpret_cast<struct stat*>(status), AT_SYMLINK_NOFOLLOW);
}

// The ignored first argument of these entry points is the version of the stat structure the caller
// was built with.
EXPORTED int __fxstat(int, int fd, struct stat* status) {
    return fstatCall(fd, status);
}

EXPORTED int __fxstat64(int, int fd, struct stat64* status) {
    return fstatCall(fd, reinterpret_cast<struct stat*>(status));
}

EXPORTED int __fxstatat(int, int directory, const char* path, struct stat* status, int flags) {
    return statAt(directory, path, status, flags);
}

EXPORTED int __fxstatat64(int, int directory, const char* path, struct stat64* status, int flags) {
    return statAt(directory, path, reinterpret_cast<struct stat*>(status), flags);
}

EXPORTED int statx(int directory, const char* path, int flags, unsigned int mask,
                   struct statx* out) noexcept {
    struct stat status {};
    // Only a descriptor in the table is answered here. Others go on to the real statx(), which can
    // also supply fields that toStatx() leaves at zero, such as the birth time.
    if ((flags & AT_EMPTY_PATH) && path[0] == '\0' &&
        FileTable::instance().find(directory) != nullptr) {
        fstatCall(directory, &status);
        toStatx(status, mask, *out);
        return 0;
    }
    switch (statPath(path, &status)) {
    case Lookup::Found:
        // Converted from the same status that stat() returns, so both calls describe a node alike.
        toStatx(status, mask, *out);
        return 0;
    case Lookup::Missing:
        return failWith(ENOENT);
    case Lookup::NotOurs:
        break;
    }
    return RealLibc::statx(directory, path, flags, mask, out);
}

EXPORTED int statfs(const char* path, struct statfs* status) noexcept {
    return asSysfs(RealLibc::statfs(path, status), status, path);
}

EXPORTED int statfs64(const char* path, struct statfs64* status) noexcept {
    // Needs statfs and statfs64 to share one layout, so that asSysfs() changes the type field the
    // caller will read.
    auto* plain = reinterpret_cast<struct statfs*>(status);
    return asSysfs(RealLibc::statfs(path, plain), plain, path);
}

EXPORTED int fstatfs(int fd, struct statfs* status) noexcept {
    // No path comes with a descriptor, so fstatfsCall() has to find it before the /sys/ test can
    // be made.
    return fstatfsCall(fd, status);
}

EXPORTED int fstatfs64(int fd, struct statfs64* status) noexcept {
    return fstatfsCall(fd, reinterpret_cast<struct statfs*>(status));
}

EXPORTED int access(const char* path, int mode) noexcept {
    return accessAt(AT_FDCWD, path, mode, 0);
}

EXPORTED int faccessat(int directory, const char* path, int mode, int flags) noexcept {
    // For a fake node the flags and directory play no part; they count only when the real
    // faccessat() is asked.
    return accessAt(directory, path, mode, flags);
}

} // extern "C"
// NOLINTEND(readability-identifier-naming)
