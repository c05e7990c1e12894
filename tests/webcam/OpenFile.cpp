/*
 * Ties an open file's life to its device: construction attaches it and destruction releases it. In
 * between, signal() turns readiness into the eventfd's counter, and m_ready holds the last change
 * that succeeded.
 */
#include "OpenFile.h"

#include "RealLibc.h"
#include "WebcamDevice.h"

#include <cstdint>
#include <unistd.h>

OpenFile::OpenFile(std::shared_ptr<WebcamDevice> device, int signalFd)
    : m_device(std::move(device)), m_signalFd(signalFd) {
    m_device->attach(*this);
}

OpenFile::~OpenFile() {
    m_device->release(*this);
    RealLibc::close(m_signalFd);
}

// The eventfd's counter is 1 while ready and 0 otherwise, so neither call ever blocks.
void OpenFile::signal(bool ready) {
    if (ready == m_ready) {
        return;
    }
    // An eventfd transfers exactly eight bytes, hence the 64-bit count.
    std::uint64_t count = 1;
    const ssize_t done = ready ? write(m_signalFd, &count, sizeof count)
                               : RealLibc::read(m_signalFd, &count, sizeof count);
    if (done == sizeof count) {
        m_ready = ready;
    }
}

bool OpenFile::isNonBlocking() const {
    return (RealLibc::fcntl(m_signalFd, F_GETFL, nullptr) & O_NONBLOCK) != 0;
}
