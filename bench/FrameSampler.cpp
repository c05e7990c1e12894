#include "FrameSampler.h"

#include "Measure.h"
#include "PaintCounter.h"

FrameSampler::FrameSampler(HWND window, const PaintCounter* paints, int warmUp, int frames,
                           QEventLoop* loop)
    : window(window), paints(paints), warmUp(warmUp), frames(frames), loop(loop) {}

void FrameSampler::onFrame(LPBYTE buffer, DWORD size) {
    ++callbacks;
    if (buffer == nullptr || (expectedSize != 0 && size < expectedSize)) {
        complete = false;
    }
    if (finished) {
        return;
    }
    CAPSTATUS status{};
    SendMessageA(window, WM_CAP_GET_STATUS, sizeof status, reinterpret_cast<LPARAM>(&status));
    const DWORD arrived = status.dwCurrentVideoFrame;
    if (!started && arrived >= DWORD(warmUp)) {
        started = true;
        firstFrame = arrived;
        firstCallback = callbacks;
        firstCpu = Measure::cpuSeconds();
        firstPaints = paints->count();
    } else if (started && arrived >= firstFrame + DWORD(frames)) {
        lastCpu = Measure::cpuSeconds();
        lastFrame = arrived;
        lastPaints = paints->count();
        finished = true;
        loop->quit();
    }
}

double FrameSampler::cpuPerFrame() const {
    return framesMeasured() > 0 ? (lastCpu - firstCpu) / framesMeasured() : 0;
}
