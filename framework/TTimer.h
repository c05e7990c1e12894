#pragma once

#include <QObject>

#include <functional>

// A timer that calls its OnTimer handler every Interval milliseconds while Enabled. Setting
// Enabled or Interval to the value it already has leaves a running timer alone; a new value
// restarts it from zero. Ticks run through the handler guard.
// NOLINTBEGIN(readability-identifier-naming): names the design gives
class TTimer : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<void(QObject* sender)>;

    explicit TTimer(QObject* owner = nullptr);
    ~TTimer() override;

    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);

    int Interval() const { return m_interval; }
    void SetInterval(int milliseconds);

    const Handler& OnTimer() const { return m_onTimer; }
    void SetOnTimer(Handler handler);
    template <class R> void SetOnTimer(R* receiver, void (R::*handler)(QObject*)) {
        SetOnTimer([receiver, handler](QObject* sender) { (receiver->*handler)(sender); });
    }

    // Whether the timer is counting now (enabled, positive interval and a handler).
    bool Running() const { return m_timerId != 0; }
    // Milliseconds until the next tick (0 when it is overdue), or -1 when not counting.
    int RemainingTime() const;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void UpdateTimer();
    void StopTimer();

    bool m_enabled = true;
    int m_interval = 1000;
    Handler m_onTimer;
    int m_timerId = 0;
};
// NOLINTEND(readability-identifier-naming)
