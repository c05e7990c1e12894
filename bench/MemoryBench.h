#pragma once

#include "Report.h"

// Figure 5: the peak resident memory of the real main window previewing 1280x720 (against a
// process running only the floor pipeline), and how far resident memory grows over a soak of
// capture steps and Stop Cam / Start Cam cycles.
class MemoryBench {
public:
    static void run(Report& report);
    // The floor's process: only the floor pipeline at 1280x720; prints its VmHWM in kilobytes.
    static void runFloor();
};
