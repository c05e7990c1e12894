#include "capture/gstreamer/PreviewConversion.h"

#include <algorithm>
#include <utility>

void PreviewConversion::setTarget(QSize window, std::chrono::milliseconds interval) {
    std::lock_guard guard(m_lock);
    if (window != m_window || interval != m_interval) {
        m_window = window;
        m_interval = interval;
        ++m_target;
    }
}

void PreviewConversion::onFirstPicture(QObject* context, std::function<void()> handler) {
    std::lock_guard guard(m_lock);
    m_context = context;
    m_firstPicture = std::move(handler);
}

PreviewConversion::Picture PreviewConversion::newest() const {
    std::lock_guard guard(m_lock);
    return m_newest;
}

QSize PreviewConversion::shownSize(QSize frame, QSize window) {
    if (frame.width() > window.width() || frame.height() > window.height()) {
        frame.scale(window, Qt::KeepAspectRatio);
    }
    return frame;
}

void PreviewConversion::offer(const GstRef<GstSample>& sample, std::uint64_t sequence) {
    QSize window;
    std::chrono::milliseconds interval{0};
    unsigned target = 0;
    {
        std::lock_guard guard(m_lock);
        window = m_window;
        interval = m_interval;
        target = m_target;
    }
    const auto now = std::chrono::steady_clock::now();
    if (window.isEmpty() || !due(now, interval, target)) {
        return;
    }
    const QSize frame = FrameConverter::frameSize(sample.get());
    QImage image = m_converter.convert(sample.get(), shownSize(frame, window), takeCanvas());
    if (image.isNull()) {
        return;
    }
    const bool first = target != m_convertedTarget;
    m_lastConverted = now;
    m_convertedTarget = target;
    keepCanvas(image);
    std::lock_guard guard(m_lock);
    m_newest = Picture{std::move(image), frame, sample, sequence};
    if (first && m_context != nullptr && m_firstPicture) {
        QMetaObject::invokeMethod(m_context, m_firstPicture, Qt::QueuedConnection);
    }
}

// A frame is due a preview interval after the last converted one. A quarter of the interval, at
// most 8 ms, is allowed for the camera's jitter, so that a camera at the preview's own rate has
// every frame shown and one at twice the rate every other.
bool PreviewConversion::due(std::chrono::steady_clock::time_point now,
                            std::chrono::milliseconds interval, unsigned target) {
    if (target != m_convertedTarget) {
        return true;
    }
    const auto slack =
        std::min<std::chrono::milliseconds>(interval / 4, std::chrono::milliseconds(8));
    return now - m_lastConverted >= interval - slack;
}

// A canvas that nothing outside holds any more, taken out of the set; null when every one is
// still held, and the converter then makes a new picture.
QImage PreviewConversion::takeCanvas() {
    for (QImage& canvas : m_canvases) {
        if (!canvas.isNull() && canvas.isDetached()) {
            return std::exchange(canvas, QImage());
        }
    }
    return {};
}

// Keeps the picture's memory for later use: in an empty place, or in place of one that is still
// held, which its last holder then frees.
void PreviewConversion::keepCanvas(const QImage& image) {
    auto place = std::find_if(m_canvases.begin(), m_canvases.end(),
                              [](const QImage& canvas) { return canvas.isNull(); });
    if (place == m_canvases.end()) {
        place = m_canvases.begin() + (m_nextPlace++ % m_canvases.size());
    }
    *place = image;
}
