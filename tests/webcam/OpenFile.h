#pragma once

#include <memory>

class WebcamDevice;

// One open file of a fake node: what an open() of /dev/videoN made, shared by every dup() of
// its descriptor as the kernel shares one open file. The descriptors the application holds
// are an eventfd's, so that its own poll() waits for frames; this keeps a private duplicate
// to signal readiness through, whichever of the application's copies stays open. The last
// close ends it, and with it what it held on the device, as the kernel's release does.
class OpenFile {
public:
    OpenFile(std::shared_ptr<WebcamDevice> device, int signalFd);
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile();

    WebcamDevice& device() const { return *m_device; }
    // Makes the descriptors readable (frames are waiting, or the device went away) or not.
    void signal(bool ready);
    bool isNonBlocking() const;

private:
    std::shared_ptr<WebcamDevice> m_device;
    int m_signalFd;
    bool m_ready = false;
};
