#include "CameraSlot.h"

namespace testcam {

CameraSlot::CameraSlot(const DeviceScript& script)
    : m_script(script), m_argb(script.colour.rgba()) {}

GstCaps* CameraSlot::caps() const {
    return capsOf(m_script.sizes);
}

GstCaps* CameraSlot::resizedCaps() const {
    return capsOf(m_script.sizes.mid(m_script.sizes.size() - 1));
}

GstCaps* CameraSlot::capsOf(const QList<QSize>& sizes) const {
    GstCaps* caps = gst_caps_new_empty();
    const QByteArray format = m_script.format.toUtf8();
    for (const QSize& size : sizes) {
        gst_caps_append_structure(
            caps, gst_structure_new("video/x-raw", "format", G_TYPE_STRING, format.constData(),
                                    "width", G_TYPE_INT, size.width(), "height", G_TYPE_INT,
                                    size.height(), "framerate", GST_TYPE_FRACTION, m_script.fps, 1,
                                    "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr));
    }
    return caps;
}

void CameraSlot::setColour(const QColor& colour) {
    m_argb.store(colour.rgba());
}

} // namespace testcam
