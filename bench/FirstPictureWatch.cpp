/*
 * Filters the whole application's events and notes the time of the first capture window paint that
 * has a frame to show; reset() arms it again.
 */
#include "FirstPictureWatch.h"

#include "Measure.h"
#include "capture/gstreamer/CaptureView.h"

#include <QApplication>
#include <QEvent>

FirstPictureWatch::FirstPictureWatch() {
    qApp->installEventFilter(this);
}

FirstPictureWatch::~FirstPictureWatch() {
    qApp->removeEventFilter(this);
}

bool FirstPictureWatch::eventFilter(QObject* watched, QEvent* event) {
    if (m_seenAt > 0 || event->type() != QEvent::Paint) {
        return false;
    }
    const auto* window = qobject_cast<const CaptureView*>(watched);
    if (window != nullptr && !window->shownFrame().isNull()) {
        m_seenAt = Measure::wallSeconds();
        m_pictureSize = window->shownFrame().size();
    }
    // False lets the paint go on to its window.
    return false;
}
