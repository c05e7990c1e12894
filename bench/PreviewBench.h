#pragma once

#include "Report.h"

#include <QSize>

// Figure 1: the CPU the live preview costs per camera frame, against the floor pipeline on the
// same camera and caps. Ours is a capture control (TVideo) previewing in a shown offscreen
// window with a frame callback set; its capture window must really paint. Figure 1b: the
// preview as the main window has it, against the least work that shows the same pictures.
// Figure 1c: the same on an MJPEG camera, against that least work with GStreamer's decoder.
class PreviewBench {
public:
    static void run(Report& report);

private:
    struct Result {
        double cpuPerFrame = 0; // seconds
        int frames = 0;
        int paints = 0;
        int callbacks = 0;
        bool complete = false;
    };
    // A capture control previewing in a window of `box` size, or of the frame's size when box
    // is empty.
    // The camera sends `format`: raw YUY2 or MJPEG ("MJPG").
    static Result ours(QSize size, int frameRate, int warmUp, int frames, QSize box = {},
                       const QString& format = QStringLiteral("YUY2"));
    // The floor; with a shown size and rate, the matched floor that shows the same pictures.
    static double floor(QSize size, int warmUp, int frames, QSize shown = {}, int shownRate = 0,
                        const QString& format = QStringLiteral("YUY2"));
    // Figure 1b: the preview as the main window shows it (a 289 x 289 box at 15/s) against the
    // matched floor.
    static void runAsShown(Report& report, int repetitions, int frames);
    // Figure 1c: the main window's preview of an MJPEG camera against the matched floor that
    // decodes every frame whole.
    static void runJpeg(Report& report, int repetitions, int frames);
    // One figure of either: the main window's preview of a camera of `size` sending `format`
    // against the matched floor, ours and the floor taking turns.
    static void asShown(Report& report, const QString& figure, QSize size, const QString& format,
                        double target, int repetitions, int frames);
};
