#pragma once

#include "DeviceScript.h"

#include <gst/gst.h>

#include <QByteArray>
#include <QList>

#include <atomic>
#include <mutex>

namespace testcam {

// The live state of one scripted camera, shared by the camera list, the GstDevice that announces
// it and every source element made from it. The script is fixed; the colour, the unplugged flag
// and the element count change while streaming threads read them, so they are atomics.
class CameraSlot {
public:
    explicit CameraSlot(const DeviceScript& script);

    const DeviceScript& script() const { return m_script; }
    // The offered modes: one structure per size, in the script's order (full reference).
    GstCaps* caps() const;
    // The mode a camera that changes its size while it streams goes on in (full reference).
    GstCaps* resizedCaps() const;

    // Whether the camera sends MJPEG ("MJPG" in its script) rather than raw frames.
    bool sendsJpeg() const;
    // The MJPEG frames such a camera sends in turn, in its first size, one second of them;
    // encoded on first use, from any thread.
    const QList<QByteArray>& jpegFrames() const;

    quint32 argb() const { return m_argb.load(); }
    void setColour(const QColor& colour);

    bool isUnplugged() const { return m_unplugged.load(); }
    void unplug() { m_unplugged.store(true); }

    bool isBusy() const { return m_busy.load(); }
    void setBusy(bool busy) { m_busy.store(busy); }

    int elementsCreated() const { return m_elementsCreated.load(); }
    void countElement() { ++m_elementsCreated; }

private:
    GstCaps* capsOf(const QList<QSize>& sizes) const;

    const DeviceScript m_script;
    std::atomic<quint32> m_argb;
    std::atomic<bool> m_unplugged{false};
    std::atomic<bool> m_busy{false};
    std::atomic<int> m_elementsCreated{0};
    mutable std::once_flag m_jpegEncoded;
    mutable QList<QByteArray> m_jpegFrames;
};

} // namespace testcam
