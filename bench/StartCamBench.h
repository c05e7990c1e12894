#pragma once

#include "Report.h"

#include <QSize>

// Figure 6: Start Cam to the first picture on screen: in the real main window on the bench
// camera, from the click on Start Cam until the capture window first paints a camera frame,
// against the floor pipeline's time from being built to its first frame on the same camera and
// caps.
class StartCamBench {
public:
    static void run(Report& report);

private:
    static void measure(Report& report, QSize size, int repetitions);
};
