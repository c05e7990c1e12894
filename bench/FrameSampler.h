#pragma once

#include "capture/api/CaptureApi.h"

#include <QEventLoop>

class PaintCounter;

// The frame callback of the preview benchmark. It reads the camera's frame count from the
// capture window at every preview frame, takes the process CPU time once `warmUp` frames have
// arrived and again `frames` frames later, then ends the event loop.
class FrameSampler {
public:
    FrameSampler(HWND window, const PaintCounter* paints, int warmUp, int frames, QEventLoop* loop);
    void onFrame(LPBYTE buffer, DWORD size);

    bool done() const { return finished; }
    double cpuPerFrame() const;
    int framesMeasured() const { return int(lastFrame - firstFrame); }
    int callbacksMeasured() const { return callbacks - firstCallback; }
    int paintsMeasured() const { return lastPaints - firstPaints; }
    // Whether every frame handed over had the size of a BGRx frame of the expected size.
    bool buffersComplete() const { return complete; }
    void expectBufferSize(DWORD size) { expectedSize = size; }

private:
    HWND window;
    const PaintCounter* paints;
    int warmUp;
    int frames;
    QEventLoop* loop;
    bool started = false;
    bool finished = false;
    bool complete = true;
    DWORD expectedSize = 0;
    int callbacks = 0;
    int firstCallback = 0;
    DWORD firstFrame = 0;
    DWORD lastFrame = 0;
    double firstCpu = 0;
    double lastCpu = 0;
    int firstPaints = 0;
    int lastPaints = 0;
};
