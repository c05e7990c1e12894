#pragma once
#include "capture/gstreamer/PreviewConversion.h"
#include "capture/gstref/GstRef.h"
#include "capture/settings/CaptureMode.h"

#include <gst/gst.h>

#include <QObject>
#include <QSize>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

// One running connection to a camera: `source ! capsfilter ! [video/x-raw] ! fakesink`, which
// hands on the camera's frames in their own format, raw or MJPEG; they are converted or decoded
// only where they are shown or saved. MJPEG frames that are not whole (cut short, stray bytes,
// empty) are dropped on the way, so that none is shown or saved. Only the newest frame is kept,
// and no frame longer than the next one: GStreamer's streaming thread hands it over under a lock
// and the user-interface thread takes it from there. The streaming thread also makes the
// preview's pictures (PreviewConversion). The first failure (a bus error, the end of the stream,
// a start that fails) is logged with its cause and reported once, by calling onFailure on the
// user-interface thread in the event loop of `context` (dropped when context is gone).
class CapturePipeline {
public:
    // An empty mode leaves the format to the device.
    CapturePipeline(GstDevice* device, const CaptureMode& mode, QObject* context,
                    std::function<void()> onFailure);
    ~CapturePipeline();
    CapturePipeline(const CapturePipeline&) = delete;
    CapturePipeline& operator=(const CapturePipeline&) = delete;

    // Goes to PLAYING and waits, at most `bound`, for the first frame or a failure. True only
    // when a frame arrived; on false the pipeline is already stopped and failure() says why.
    bool start(std::chrono::milliseconds bound);
    // Waits, at most `bound`, until a frame has arrived; true when one has.
    bool waitForFrame(std::chrono::milliseconds bound);
    // Waits, at most `bound`, until the newest frame is one that arrived within `maxAge` before
    // the call; true when it is. A camera that stalls keeps its last frame, which grows old.
    bool waitForRecentFrame(std::chrono::milliseconds maxAge, std::chrono::milliseconds bound);
    // Waits, at most `bound`, until a frame newer than frame `sequence` has arrived.
    bool waitForFrameAfter(std::uint64_t sequence, std::chrono::milliseconds bound);

    // The newest frame, or none; `sequence` receives its number (frames are numbered from 1 in
    // order of arrival).
    GstRef<GstSample> newest(std::uint64_t* sequence = nullptr) const;
    std::uint64_t frameCount() const;
    bool hasFailed() const;
    // Why the pipeline failed, for the log; empty while it has not.
    QString failure() const;
    QSize frameSize() const;

    // The live preview's pictures, made on the streaming thread as frames arrive.
    PreviewConversion& preview() { return m_preview; }

    GstElement* source() const { return m_source.get(); }
    const CaptureMode& mode() const { return m_mode; }

private:
    bool build(GstDevice* device);
    std::vector<GstRef<GstElement>> makeChain();
    bool linkChain(const std::vector<GstRef<GstElement>>& chain);
    GstRef<GstElement> makeElement(const char* factory);
    void stop();
    void fail(const QString& reason);
    void onSample(GstRef<GstSample> sample);
    void onBusMessage(GstMessage* message);
    static void handOff(GstElement* sink, GstBuffer* buffer, GstPad* pad, gpointer self);
    static GstBusSyncReply busMessage(GstBus* bus, GstMessage* message, gpointer self);
    static GstPadProbeReturn checkJpegFrame(GstPad* pad, GstPadProbeInfo* info, gpointer self);
    // Whether an MJPEG frame is whole; the first damaged frame of a burst is logged.
    bool isWholeJpeg(GstBuffer* buffer);

    CaptureMode m_mode;
    QString m_deviceName;
    QObject* m_failureContext;
    std::function<void()> m_failureHandler;
    GstRef<GstElement> m_pipeline;
    GstRef<GstElement> m_source;

    mutable std::mutex m_lock;
    std::condition_variable m_arrived;
    GstRef<GstSample> m_latest;
    std::chrono::steady_clock::time_point m_latestArrived;
    std::uint64_t m_frames = 0;
    QSize m_size;
    QString m_failure;
    bool m_stopping = false;

    PreviewConversion m_preview;
    // The caps that m_size was read from; touched only by the streaming thread.
    GstRef<GstCaps> m_sizeCaps;
    // When the camera last sent a damaged frame; touched only by the streaming thread.
    std::chrono::steady_clock::time_point m_lastDamaged{};
};
