#pragma once

#include <QString>

// The system calls V4l2Controls makes on a video device node. Each call answers like its POSIX
// namesake: -1 with errno set on failure.
class V4l2Device {
public:
    virtual ~V4l2Device() = default;
    virtual int open(const QString& path) = 0;
    virtual int ioctl(int fd, unsigned long request, void* argument) = 0;
    virtual void close(int fd) = 0;
};
