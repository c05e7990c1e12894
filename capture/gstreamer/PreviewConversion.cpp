#include "capture/gstreamer/PreviewConversion.h"

#include <algorithm>
#include <utility>

void PreviewConversion::setTarget(QSize window, std::chrono::milliseconds interval, bool running,
                                  qreal ratio) {
    std::lock_guard guard(m_lock);
    if (window != m_window || interval != m_interval || running != m_running || ratio != m_ratio) {
        m_window = window;
        m_interval = interval;
        m_running = running;
        m_ratio = ratio;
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

void PreviewConversion::release() {
    Picture released;
    std::lock_guard guard(m_lock);
    released = std::exchange(m_newest, Picture{});
}

QSize PreviewConversion::shownSize(QSize frame, QSize window) {
    if (frame.width() > window.width() || frame.height() > window.height()) {
        frame.scale(window, Qt::KeepAspectRatio);
    }
    return frame;
}

QSize PreviewConversion::pictureSize(QSize frame, QSize window, qreal ratio) {
    const QSize shown = shownSize(frame, window);
    return QSize(qRound(shown.width() * ratio), qRound(shown.height() * ratio));
}

PreviewConversion::Target PreviewConversion::currentTarget() const {
    std::lock_guard guard(m_lock);
    return Target{m_window, m_interval, m_running, m_ratio, m_target};
}

void PreviewConversion::offer(const GstRef<GstSample>& sample, std::uint64_t sequence) {
    const Target target = currentTarget();
    if (target.window.isEmpty()) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard guard(m_converting);
    if (due(now, target)) {
        convert(sample, sequence, target, now);
    }
}

void PreviewConversion::convertNow(const GstRef<GstSample>& sample, std::uint64_t sequence) {
    const Target target = currentTarget();
    if (!sample || target.window.isEmpty()) {
        return;
    }
    std::lock_guard guard(m_converting);
    const Picture ready = newest();
    if (ready.sequence >= sequence &&
        ready.image.size() == pictureSize(ready.frameSize, target.window, target.ratio)) {
        m_convertedTarget = target.number; // the ready picture serves the new target too
        return;
    }
    convert(sample, sequence, target, std::chrono::steady_clock::now());
}

void PreviewConversion::convert(const GstRef<GstSample>& sample, std::uint64_t sequence,
                                const Target& target, std::chrono::steady_clock::time_point now) {
    const QSize frame = FrameConverter::frameSize(sample.get());
    const QSize size = pictureSize(frame, target.window, target.ratio);
    QImage image = m_converter.convert(sample.get(), size, takeCanvas());
    if (image.isNull()) {
        return;
    }
    const bool first = target.number != m_convertedTarget;
    m_lastConverted = now;
    m_convertedTarget = target.number;
    // A picture that is the camera's frame itself is not kept: it would hold the camera's
    // buffer, and a camera has only a few.
    if (!FrameConverter::passesThrough(sample.get(), size)) {
        keepCanvas(image);
    }
    std::lock_guard guard(m_lock);
    if (sequence < m_newest.sequence) {
        return; // made on request while a newer frame was being shown
    }
    m_newest = Picture{std::move(image), frame, sequence};
    if (first && m_context != nullptr && m_firstPicture) {
        QMetaObject::invokeMethod(m_context, m_firstPicture, Qt::QueuedConnection);
    }
}

// A frame is due a preview interval after the last converted one. A quarter of the interval, at
// most 8 ms, is allowed for the camera's jitter, so that a camera at the preview's own rate has
// every frame shown and one at twice the rate every other.
bool PreviewConversion::due(std::chrono::steady_clock::time_point now, const Target& target) const {
    if (target.number != m_convertedTarget) {
        return true;
    }
    if (!target.running) {
        return false;
    }
    const auto slack =
        std::min<std::chrono::milliseconds>(target.interval / 4, std::chrono::milliseconds(8));
    return now - m_lastConverted >= target.interval - slack;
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
