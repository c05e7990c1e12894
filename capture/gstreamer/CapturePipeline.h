#pragma once
#include "capture/settings/CaptureMode.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <QObject>
#include <QSize>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

// One running connection to a camera: `source ! capsfilter ! [jpegdec] ! videoconvert !
// video/x-raw,format=BGRx ! appsink`. The appsink keeps only the newest frame; GStreamer's
// threads hand it over under a lock and the user-interface thread takes it from there. A bus
// error or end of stream is reported once, by calling onFailure on the user-interface thread in
// the event loop of `context` (dropped when context is gone).
class CapturePipeline {
public:
    // Takes its own reference to device. An empty mode leaves the format to the device.
    CapturePipeline(GstDevice* device, const CaptureMode& mode, QObject* context,
                    std::function<void()> onFailure);
    ~CapturePipeline();
    CapturePipeline(const CapturePipeline&) = delete;
    CapturePipeline& operator=(const CapturePipeline&) = delete;

    // Goes to PLAYING and waits, at most `bound`, for the first frame or a failure. True only
    // when a frame arrived; on false the pipeline is already stopped.
    bool start(std::chrono::milliseconds bound);
    // Waits, at most `bound`, until a frame has arrived; true when one has.
    bool waitForFrame(std::chrono::milliseconds bound);

    // A new reference to the newest frame, or nullptr; `sequence` receives its number
    // (frames are numbered from 1 in order of arrival).
    GstSample* newest(std::uint64_t* sequence = nullptr) const;
    std::uint64_t frameCount() const;
    bool hasFailed() const;
    QSize frameSize() const;

    GstElement* source() const { return sourceElement; }
    const CaptureMode& mode() const { return captureMode; }

private:
    bool build(GstDevice* device);
    void stop();
    void onSample(GstSample* sample);
    void onBusFailure();
    static GstFlowReturn newSample(GstAppSink* sink, gpointer self);
    static GstBusSyncReply busMessage(GstBus* bus, GstMessage* message, gpointer self);

    CaptureMode captureMode;
    QObject* failureContext;
    std::function<void()> failureHandler;
    GstElement* pipeline = nullptr;
    GstElement* sourceElement = nullptr;

    mutable std::mutex lock;
    std::condition_variable arrived;
    GstSample* latest = nullptr;
    std::uint64_t frames = 0;
    QSize size;
    bool failure = false;
};
