/*
 * Measures a running preview from inside its frame callback: once enough frames have arrived it
 * notes CPU time, frame number and paints, notes them again a set number of frames later, and ends
 * the event loop it was given.
 */
#include "FrameSampler.h"

#include "Measure.h"
#include "PaintCounter.h"

FrameSampler::FrameSampler(HWND window, const PaintCounter* paints, int warmUp, int frames,
                           QEventLoop* loop)
    : m_window(window), m_paints(paints), m_warmUp(warmUp), m_frames(frames), m_loop(loop) {}

void FrameSampler::onFrame(LPBYTE buffer, DWORD size) {
    ++m_callbacks;
    if (buffer == nullptr || (m_expectedSize != 0 && size < m_expectedSize)) {
        m_complete = false;
    }
    if (m_finished) {
        return;
    }
    CAPSTATUS status{};
    SendMessageA(m_window, WM_CAP_GET_STATUS, sizeof status, reinterpret_cast<LPARAM>(&status));
    const DWORD arrived = status.dwCurrentVideoFrame;
    if (!m_started && arrived >= DWORD(m_warmUp)) {
        m_started = true;
        m_firstFrame = arrived;
        m_firstCallback = m_callbacks;
        m_firstCpu = Measure::cpuSeconds();
        m_firstPaints = m_paints->count();
    } else if (m_started && arrived >= m_firstFrame + DWORD(m_frames)) {
        m_lastCpu = Measure::cpuSeconds();
        // The count can jump past the goal between callbacks, so the real number is kept: from 30
        // to 332 is 302 frames to divide by.
        m_lastFrame = arrived;
        m_lastPaints = m_paints->count();
        m_finished = true;
        m_loop->quit();
    }
}

double FrameSampler::cpuPerFrame() const {
    return framesMeasured() > 0 ? (m_lastCpu - m_firstCpu) / framesMeasured() : 0;
}
