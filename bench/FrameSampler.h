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

    bool done() const { return m_finished; }
    double cpuPerFrame() const;
    int framesMeasured() const { return int(m_lastFrame - m_firstFrame); }
    int callbacksMeasured() const { return m_callbacks - m_firstCallback; }
    int paintsMeasured() const { return m_lastPaints - m_firstPaints; }
    // Whether every frame handed over had the size of a BGRx frame of the expected size.
    bool buffersComplete() const { return m_complete; }
    void expectBufferSize(DWORD size) { m_expectedSize = size; }

private:
    HWND m_window;
    const PaintCounter* m_paints;
    int m_warmUp;
    int m_frames;
    QEventLoop* m_loop;
    bool m_started = false;
    bool m_finished = false;
    bool m_complete = true;
    DWORD m_expectedSize = 0;
    int m_callbacks = 0;
    int m_firstCallback = 0;
    DWORD m_firstFrame = 0;
    DWORD m_lastFrame = 0;
    double m_firstCpu = 0;
    double m_lastCpu = 0;
    int m_firstPaints = 0;
    int m_lastPaints = 0;
};
