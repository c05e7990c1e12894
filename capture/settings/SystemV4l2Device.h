#pragma once

#include "capture/settings/V4l2Device.h"

// The real device node: ::open (read-write, non-blocking), ::ioctl retried on EINTR, ::close.
class SystemV4l2Device : public V4l2Device {
public:
    int open(const QString& path) override;
    int ioctl(int fd, unsigned long request, void* argument) override;
    void close(int fd) override;
};
