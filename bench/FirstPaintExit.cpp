#include "FirstPaintExit.h"

#include "Measure.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <unistd.h>
#include <utility>

FirstPaintExit::FirstPaintExit(const char* className, std::function<void()> beforeExit)
    : m_className(className), m_beforeExit(std::move(beforeExit)) {
    qApp->installEventFilter(this);
}

bool FirstPaintExit::eventFilter(QObject* watched, QEvent* event) {
    if (m_seen || event->type() != QEvent::Paint || !watched->isWidgetType()) {
        return false;
    }
    auto* widget = static_cast<QWidget*>(watched);
    if (!widget->isWindow() || (m_className != nullptr && !widget->inherits(m_className))) {
        return false;
    }
    m_seen = true;
    // The window's first paint runs with its children's in one go; the next turn of the event
    // loop comes after it has been flushed to the screen.
    QTimer::singleShot(0, [this] {
        std::printf("shown %lld\n", static_cast<long long>(Measure::realtimeNanoseconds()));
        // The CPU time of every thread of the process so far.
        std::printf("cpu %lld\n", static_cast<long long>(Measure::cpuSeconds() * 1e9));
        if (m_beforeExit) {
            m_beforeExit();
        }
        std::fflush(stdout);
        _exit(0);
    });
    return false;
}
