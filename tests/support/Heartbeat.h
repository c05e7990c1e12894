#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// Ticks every 50 ms on the user-interface thread and remembers the longest time between two
// ticks: how long the event loop was kept from running while the heartbeat was on.
class Heartbeat : public QObject {
    Q_OBJECT

public:
    Heartbeat();

    // The longest gap so far, counting a gap still open now.
    qint64 longestGapMs() const;

private:
    void tick();

    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    qint64 m_longest = 0;
};
