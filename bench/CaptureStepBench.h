#pragma once

#include "Report.h"

#include <QByteArray>
#include <QPair>
#include <QSize>

class MainWindowSession;

// Figure 2: one capture step in the real main window, from the click on Take Picture until the
// large picture and the new thumbnail are painted, against writing the same two BMP files with
// plain write(2) calls and decoding them twice with Qt's BMP reader. Figure 2b: the same on an
// MJPEG camera, whose floor also decodes one of its frames whole with libjpeg-turbo.
class CaptureStepBench {
public:
    static void run(Report& report);

private:
    // Ours and the floor, medians in milliseconds (ours not measured when a step failed), on a
    // camera sending `format` (YUY2 or "MJPG").
    static QPair<Report::Figure, Report::Figure> measure(Report& report, const QString& name,
                                                         QSize size, const QString& format,
                                                         int repetitions);
    // The floor for two files' bytes, in seconds; `folder` is where they are written. With a
    // camera frame, the floor decodes it first, as a picture taken from an MJPEG camera is.
    static double floor(const QByteArray& first, const QByteArray& second, const QString& folder,
                        const QByteArray& jpeg = {});
    // Where the step's time goes, for the detail line: its parts run one by one, each timed, in
    // the step's own order and on its own objects, against the step's median `step` (ms).
    static QString breakdown(MainWindowSession& session, double step);
};
