#include "Heartbeat.h"

#include <algorithm>

Heartbeat::Heartbeat() {
    connect(&timer, &QTimer::timeout, this, &Heartbeat::Tick);
    timer.start(50);
    sinceTick.start();
}

qint64 Heartbeat::LongestGapMs() const {
    return std::max(longest, sinceTick.elapsed());
}

void Heartbeat::Tick() {
    longest = std::max(longest, sinceTick.restart());
}
