#pragma once

#include "BufferQueue.h"
#include "FramePainter.h"
#include "WebcamApi.h"
#include "WebcamConfig.h"
#include "WebcamControls.h"
#include "WebcamFormats.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>

class OpenFile;

// One plugged fake V4L2 node, /dev/videoN, as uvcvideo presents a UVC camera: it answers the
// V4L2 ioctls, and while streaming a thread of its own "captures" a frame per frame interval
// into the next queued buffer and makes the owning file readable. Like uvcvideo, the first
// file that sets the format, the rate or the buffers holds the stream until it is closed, and
// the others get EBUSY for those. After disconnect() (unplugged) every request fails with
// ENODEV and every open file polls as an error.
class WebcamDevice {
public:
    WebcamDevice(int index, const WebcamConfig& config, std::function<void()> unplugDue);
    WebcamDevice(const WebcamDevice&) = delete;
    WebcamDevice& operator=(const WebcamDevice&) = delete;
    ~WebcamDevice();

    int index() const { return m_index; }
    WebcamConfig config() const;
    // A character device, major 81, minor N, as stat() reports the node.
    struct stat nodeStatus() const;

    void attach(OpenFile& file);
    void release(OpenFile& file);
    // Returns 0 or an errno value.
    int ioctl(OpenFile& file, unsigned long request, void* argument);
    void* map(void* address, std::size_t length, int protection, int flags, off_t offset,
              int& error);
    bool isConnected() const;
    void disconnect();

    std::string configure(const std::string& text);
    VistrelWebcamCounters counters() const;
    std::optional<VistrelWebcamFrame> frame(unsigned long long number) const;
    std::optional<std::int32_t> control(std::uint32_t id) const;
    std::optional<WebcamControls::Write> controlWrite(std::size_t position) const;

private:
    using Clock = std::chrono::steady_clock;

    int identity(unsigned long request, void* argument) const;
    int formats(OpenFile& file, unsigned long request, void* argument);
    int buffers(OpenFile& file, unsigned long request, void* argument,
                std::unique_lock<std::mutex>& lock);
    int controls(unsigned long request, void* argument);
    int queryCapabilities(v4l2_capability& capability) const;
    bool takePrivileges(OpenFile& file);
    int requestBuffers(OpenFile& file, v4l2_requestbuffers& request);
    int dequeue(OpenFile& file, v4l2_buffer& buffer, std::unique_lock<std::mutex>& lock);
    int startStreaming();
    void stopStreaming(std::unique_lock<std::mutex>& lock);

    void capture();
    void makeFrame();
    VistrelWebcamFrameKind kindOf(unsigned long long number) const;
    std::size_t fill(std::uint8_t* target, std::size_t capacity, VistrelWebcamFrameKind kind,
                     std::uint32_t rgb);
    void remember(const VistrelWebcamFrame& frame);

    const int m_index;
    const std::function<void()> m_unplugDue;
    const struct timespec m_plugged;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed; // streaming stopped, frame done, or unplugged
    WebcamConfig m_config;
    WebcamFormats m_formats;
    WebcamControls m_controls;
    BufferQueue m_queue;
    FramePainter m_painter;
    std::set<OpenFile*> m_files;
    OpenFile* m_privileged = nullptr; // holds the format, rate and buffers
    bool m_connected = true;
    bool m_streaming = false;
    std::thread m_thread;
    std::uint32_t m_sequence = 0;
    unsigned long long m_framesSent = 0;
    unsigned long long m_framesDropped = 0;
    std::deque<VistrelWebcamFrame> m_history;
    unsigned m_random = 12345;
};
