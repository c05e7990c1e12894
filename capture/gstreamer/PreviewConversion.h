#pragma once
#include "capture/gstreamer/FrameConverter.h"
#include "capture/gstref/GstRef.h"

#include <gst/gst.h>

#include <QImage>
#include <QObject>
#include <QSize>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>

// The pictures the live preview shows. The streaming thread offers every frame as it arrives;
// a frame that is due at the preview's rate is converted and scaled, in one pass, to the size it
// is shown, right there, while its bytes are still in that core's cache. Frames in between are
// never converted. The user-interface thread sets the target and takes the newest picture.
class PreviewConversion {
public:
    struct Picture {
        QImage image;    // at the size it is shown
        QSize frameSize; // the camera frame's own size
        std::uint64_t sequence = 0;
    };

    PreviewConversion() = default;
    PreviewConversion(const PreviewConversion&) = delete;
    PreviewConversion& operator=(const PreviewConversion&) = delete;

    // The window the preview fills and the preview's interval; an empty window stops the
    // conversion. The next frame offered after a change is converted whenever it comes; the
    // frames after it only while `running` (a window connecting before its preview starts has
    // just its first frame made a picture, ready for the preview).
    // `ratio` is the display's pixels per pixel of the window, which the pictures are made at.
    void setTarget(QSize window, std::chrono::milliseconds interval, bool running = true,
                   qreal ratio = 1);
    // `handler` runs on `context`'s thread, in its event loop, when the first picture after a
    // change of target is ready, so that it is shown at once and not a preview interval later.
    void onFirstPicture(QObject* context, std::function<void()> handler);
    // Called on the streaming thread with each frame, numbered in order of arrival.
    void offer(const GstRef<GstSample>& sample, std::uint64_t sequence);
    // Makes a picture of the frame now, on the calling thread, unless one of it or of a newer
    // frame is ready for the current target: for a preview that starts while the camera runs,
    // which should not wait for the camera's next frame.
    void convertNow(const GstRef<GstSample>& sample, std::uint64_t sequence);
    Picture newest() const;
    // Lets go of the newest picture.
    void release();

    // Where a frame of `frame` size is shown in a window of `window` size: larger frames are
    // scaled down to fit, aspect kept; smaller ones are never scaled up.
    static QSize shownSize(QSize frame, QSize window);
    // The size in display pixels of the picture of such a frame, on a display of `ratio`
    // display pixels per pixel of the window.
    static QSize pictureSize(QSize frame, QSize window, qreal ratio);

private:
    struct Target {
        QSize window;
        std::chrono::milliseconds interval{0};
        bool running = true;
        qreal ratio = 1;
        unsigned number = 0; // counts the changes of target
    };
    Target currentTarget() const;
    bool due(std::chrono::steady_clock::time_point now, const Target& target) const;
    void convert(const GstRef<GstSample>& sample, std::uint64_t sequence, const Target& target,
                 std::chrono::steady_clock::time_point now);
    QImage takeCanvas();
    void keepCanvas(const QImage& image);

    mutable std::mutex m_lock;
    QSize m_window;
    std::chrono::milliseconds m_interval{0};
    bool m_running = true;
    qreal m_ratio = 1;
    unsigned m_target = 0;
    Picture m_newest;
    QObject* m_context = nullptr;
    std::function<void()> m_firstPicture;

    // The conversion, held by the streaming thread, or by the thread that asks for a picture now.
    std::mutex m_converting;
    FrameConverter m_converter;
    unsigned m_convertedTarget = 0;
    std::chrono::steady_clock::time_point m_lastConverted;
    // The pictures' memory, used again once neither the preview nor its window holds a picture.
    std::array<QImage, 3> m_canvases;
    std::size_t m_nextPlace = 0;
};
