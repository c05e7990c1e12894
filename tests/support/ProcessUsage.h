#pragma once
#include <QtGlobal>

// What this process uses right now, as the kernel counts it.
class ProcessUsage {
public:
    // User and system CPU time of all threads so far.
    static double CpuSeconds();
    // Resident set size.
    static qint64 ResidentKb();
    // Entries of /proc/self/fd and /proc/self/task.
    static int OpenFiles();
    static int Threads();
};
