/*
 * Passes each call to the system; a failure returns -1 and leaves the reason in errno for the
 * caller.
 */
#include "capture/settings/SystemV4l2Device.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

int SystemV4l2Device::open(const QString& path) {
    // O_CLOEXEC keeps the descriptor out of programs this process starts.
    return ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
}

int SystemV4l2Device::ioctl(int fd, unsigned long request, void* argument) {
    int result;
    do {
        result = ::ioctl(fd, request, argument);
    } while (result == -1 && errno == EINTR);
    return result;
}

void SystemV4l2Device::close(int fd) {
    ::close(fd);
}
