#pragma once
#include <QtGlobal>

// What this process uses right now, as the kernel counts it.
class ProcessUsage {
public:
    // User and system CPU time of all threads so far.
    static double cpuSeconds();
    // Resident set size.
    static qint64 residentKb();
    // Entries of /proc/self/fd and /proc/self/task.
    static int openFiles();
    static int threads();
};
