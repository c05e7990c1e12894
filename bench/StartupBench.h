#pragma once

#include "Report.h"

#include <QMap>
#include <QString>

// Figure 4: process start to the main window shown with the camera list read, for the program's
// start-up (a launcher that runs the same start-up as main()) and for a bare Qt Widgets program
// showing one window, each started as a new process, offscreen, on the test camera plugin with
// one device. A start whose capture control listed no camera counts as failed.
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
