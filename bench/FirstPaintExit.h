#pragma once

#include <QObject>

#include <functional>

class QWidget;

// Watches the application for the first paint of a top-level window (the main window when one
// is named), then prints the wall-clock time since the epoch in nanoseconds as
// "shown <ns>", and the process's CPU time so far as "cpu <ns>", and ends the process at once:
// the start-up benchmark's stopwatch.
class FirstPaintExit : public QObject {
public:
    // Watches every top-level window, or only those of `className` when it is given;
    // `beforeExit`, when given, prints more of the report just before the process ends.
    explicit FirstPaintExit(const char* className = nullptr, std::function<void()> beforeExit = {});

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const char* m_className;
    std::function<void()> m_beforeExit;
    bool m_seen = false;
};
