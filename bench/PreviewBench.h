#pragma once

#include <QSize>

// Figure 1: the CPU the live preview costs per camera frame, against the floor pipeline on the
// same camera and caps. Ours is a capture control (TVideo) previewing in a shown offscreen
// window with a frame callback set; its capture window must really paint.
class PreviewBench {
public:
    static void run();

private:
    struct Result {
        double cpuPerFrame = 0; // seconds
        int frames = 0;
        int paints = 0;
        int callbacks = 0;
        bool complete = false;
    };
    static Result ours(QSize size, int frameRate, int warmUp, int frames);
    static double floor(QSize size, int warmUp, int frames);
};
