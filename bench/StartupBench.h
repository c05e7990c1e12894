#pragma once

#include "Report.h"

#include <QMap>
#include <QString>

// Figure 4: process start to the main window shown with the camera list read, in wall time and
// in CPU time, for the program's start-up (a launcher that runs the same start-up as main())
// against the same work done plainly: a bare Qt Widgets window of the main window's size, shown
// once a thread has started GStreamer and listed the cameras. Figure 4b: the main window alone
// (no GStreamer, no camera) against that bare window alone. Each start is a new process,
// offscreen, on the test camera plugin with one device; a start that listed no camera counts as
// failed.
class StartupBench {
public:
    static void run(Report& report, const QString& binaryFolder);

private:
    // Starts `program`, with the environment variable `mode` set when it is not empty, and reads
    // its report: "shown" is the seconds from just before the start to the first show,
    // "drivers" the cameras listed; other keys as the program prints them, in seconds. Empty on
    // failure.
    static QMap<QString, double> launch(const QString& program, const QString& mode = {});
};
