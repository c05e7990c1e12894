/*
 * A repeating timer restarts one stopwatch at each tick, and the longest reading before a restart
 * is kept.
 */
#include "Heartbeat.h"

#include <algorithm>

Heartbeat::Heartbeat() {
    connect(&m_timer, &QTimer::timeout, this, &Heartbeat::tick);
    m_timer.start(50);
    m_sinceTick.start();
}

qint64 Heartbeat::longestGapMs() const {
    return std::max(m_longest, m_sinceTick.elapsed());
}

void Heartbeat::tick() {
    m_longest = std::max(m_longest, m_sinceTick.restart());
}
