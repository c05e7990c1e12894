#pragma once

#include "Report.h"

#include <QByteArray>
#include <QPair>
#include <QSize>

// Figure 2: one capture step in the real main window, from the click on Take Picture until the
// large picture and the new thumbnail are painted, against writing the same two BMP files with
// plain write(2) calls and decoding them twice with Qt's BMP reader.
class CaptureStepBench {
public:
    static void run(Report& report);

private:
    // Ours and the floor, medians in milliseconds (ours not measured when a step failed).
    static QPair<Report::Figure, Report::Figure> measure(Report& report, QSize size,
                                                         int repetitions);
    // The floor for two files' bytes, in seconds; `folder` is where they are written.
    static double floor(const QByteArray& first, const QByteArray& second, const QString& folder);
    // Where our time goes, for the detail line.
    static QString breakdown(const QByteArray& bmp, const QString& folder);
};
