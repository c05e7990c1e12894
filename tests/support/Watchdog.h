#pragma once
#include <QCoreApplication>
#include <QTimer>

#include <chrono>

// How long a test waits for an event loop that should end by itself: long enough for the
// sanitizer build on a loaded machine, far shorter than CTest's time-out.
inline constexpr std::chrono::seconds RunLimit{20};

// Runs `run`, an event loop that the test expects to end by itself (TApplication::Run, a
// dialog's exec), and ends every running event loop when it has not returned after `limit`.
// True when it returned by itself: a regression that keeps the loop running fails its test in
// seconds instead of hanging until CTest ends the whole process.
template <typename Run> bool returnsWithin(std::chrono::milliseconds limit, Run run) {
    bool expired = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&expired] {
        expired = true;
        QCoreApplication::exit(1);
    });
    watchdog.start(limit);
    run();
    return !expired;
}
