#pragma once

#include <QList>
#include <QString>

// Clocks and counters the benchmarks read: process CPU time, a monotonic wall clock, the
// process's memory figures from /proc, and the median of repeated runs.
class Measure {
public:
    // User plus system CPU time of the whole process (every thread), in seconds.
    static double cpuSeconds();
    // Page faults the whole process has taken that needed no disk read: mostly fresh memory
    // touched for the first time.
    static qint64 minorFaults();
    // Monotonic wall-clock time, in seconds.
    static double wallSeconds();
    // Wall-clock time since the epoch in nanoseconds, comparable between processes.
    static qint64 realtimeNanoseconds();
    // A "Vm..." field of /proc/self/status (e.g. "VmHWM", "VmRSS") in kilobytes, or -1.
    static qint64 statusKilobytes(const char* field);
    static double median(QList<double> values);
    // Repetitions asked for through BENCH_REPS, or `fallback`.
    static int repetitions(int fallback);
};
