#include "framework/OuterGeometry.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

OuterGeometry::OuterGeometry(QWidget* window, const QRect& outer)
    : QObject(window), m_window(window), m_outer(outer) {}

void OuterGeometry::fit(QWidget* window, const QRect& outer) {
    auto* fitter = new OuterGeometry(window, outer);
    fitter->fitToFrame();
    window->installEventFilter(fitter);
}

bool OuterGeometry::eventFilter(QObject* watched, QEvent* event) {
    // The frame comes with the first showing: the window manager reparents the window, moves it
    // and focuses it, and the window is painted. Any of these may be the first event after which
    // the window system reports the frame.
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowActivate:
    case QEvent::Paint:
        if (watched == m_window) {
            fitToFrame();
        }
        break;
    default:
        break;
    }
    return false;
}

void OuterGeometry::fitToFrame() {
    const QWindow* handle = m_window->windowHandle();
    const QMargins frame = handle != nullptr ? handle->frameMargins() : QMargins();
    if (m_fittedFrame == frame) {
        return;
    }
    m_fittedFrame = frame;
    m_window->resize(m_outer.width() - frame.left() - frame.right(),
                     m_outer.height() - frame.top() - frame.bottom());
    // A top-level window's position is its frame's.
    m_window->move(m_outer.topLeft());
    if (!frame.isNull()) {
        m_window->removeEventFilter(this);
        deleteLater();
    }
}
