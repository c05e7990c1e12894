/*
 * Turns a camera's script into the forms its users need: GStreamer caps for the modes, and encoded
 * frames for a camera that sends JPEG. Both caps methods go through capsOf(), which describes a
 * size as JPEG or raw according to the script's format.
 */
#include "CameraSlot.h"

#include "JpegFrames.h"

namespace testcam {

CameraSlot::CameraSlot(const DeviceScript& script)
    : m_script(script), m_argb(script.colour.rgba()) {}

GstCaps* CameraSlot::caps() const {
    return capsOf(m_script.sizes);
}

GstCaps* CameraSlot::resizedCaps() const {
    // Keeps the last size alone: of three sizes, mid(2) leaves the third.
    return capsOf(m_script.sizes.mid(m_script.sizes.size() - 1));
}

GstCaps* CameraSlot::capsOf(const QList<QSize>& sizes) const {
    GstCaps* caps = gst_caps_new_empty();
    const QByteArray format = m_script.format.toUtf8();
    for (const QSize& size : sizes) {
        GstStructure* mode = gst_structure_new(
            sendsJpeg() ? "image/jpeg" : "video/x-raw", "width", G_TYPE_INT, size.width(), "height",
            G_TYPE_INT, size.height(), "framerate", GST_TYPE_FRACTION, m_script.fps, 1,
            "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
        if (!sendsJpeg()) {
            gst_structure_set(mode, "format", G_TYPE_STRING, format.constData(), nullptr);
        }
        // The caps take ownership of the structure, so it is not freed here.
        gst_caps_append_structure(caps, mode);
    }
    return caps;
}

bool CameraSlot::sendsJpeg() const {
    return m_script.format == QLatin1String("MJPG");
}

const QList<QByteArray>& CameraSlot::jpegFrames() const {
    // Concurrent first callers wait until one has encoded the list; it never changes afterwards,
    // so the returned reference can be read without a lock. A script at 30 fps gives 30 frames,
    // one at 0 fps a single frame.
    std::call_once(m_jpegEncoded, [this] {
        m_jpegFrames =
            JpegFrames::moving(m_script.sizes.value(0, QSize(640, 480)), qMax(1, m_script.fps));
    });
    return m_jpegFrames;
}

void CameraSlot::setColour(const QColor& colour) {
    m_argb.store(colour.rgba());
}

} // namespace testcam
