#include "framework/TTimer.h"

#include "errors/Exception.h"
#include "framework/HandlerGuard.h"

#include <QAbstractEventDispatcher>
#include <QTimerEvent>

TTimer::TTimer(QObject* owner) : QObject(owner) {}

TTimer::~TTimer() {
    StopTimer();
}

void TTimer::SetEnabled(bool enabled) {
    if (enabled != m_enabled) {
        m_enabled = enabled;
        UpdateTimer();
    }
}

void TTimer::SetInterval(int milliseconds) {
    if (milliseconds != m_interval) {
        m_interval = milliseconds;
        UpdateTimer();
    }
}

void TTimer::SetOnTimer(Handler handler) {
    m_onTimer = std::move(handler);
    UpdateTimer();
}

int TTimer::RemainingTime() const {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread());
    if (m_timerId == 0 || dispatcher == nullptr) {
        return -1;
    }
    return dispatcher->remainingTime(m_timerId);
}

void TTimer::StopTimer() {
    if (m_timerId != 0) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
}

// QObject's own timer rather than QTimer: it starts only here, so nothing else restarts it. A
// precise timer ticks at its interval: Qt's default coarse timers may come up to 5 % early and
// round long intervals to whole seconds, which would take a delayed picture before the
// countdown has reached 0.
void TTimer::UpdateTimer() {
    StopTimer();
    if (m_enabled && m_interval > 0 && m_onTimer) {
        m_timerId = startTimer(m_interval, Qt::PreciseTimer);
        if (m_timerId == 0) {
            throw EOutOfResources::NoTimers();
        }
    }
}

void TTimer::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_timerId) {
        QObject::timerEvent(event);
        return;
    }
    // Keep the handler alive while it runs, in case it replaces itself.
    const Handler handler = m_onTimer;
    guarded([&] { handler(this); });
}
