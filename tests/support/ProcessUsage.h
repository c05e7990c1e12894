#pragma once
#include <QtGlobal>

// What this process uses right now, as the kernel counts it.
class ProcessUsage {
public:
    // User and system CPU time of all threads so far.
    static double cpuSeconds();
    // Resident set size.
    static qint64 residentKb();
    // The largest resident set size since the start or since the last resetPeak().
    static qint64 peakResidentKb();
    // Starts the peak over from the present resident set size; false where the kernel cannot.
    static bool resetPeak();
    // Entries of /proc/self/fd and /proc/self/task.
    static int openFiles();
    static int threads();
};
