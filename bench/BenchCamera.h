#pragma once

#include <gst/gst.h>

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>

// The one scripted camera every benchmark runs on: a moving picture at 30 fps in one size, so
// that its default mode is that size; YUY2, or MJPEG as most webcams send above 640x480.
class BenchCamera {
public:
    // gst_init and the test camera, once per process.
    static void install();
    static void use(QSize size, const QString& format = QStringLiteral("YUY2"));
    // The frames an MJPEG camera in use sends in turn (empty for a raw one).
    static QList<QByteArray> jpegFrames();
    // The camera's device as a device monitor lists it (a new reference), or nullptr.
    static GstDevice* device();
    // The caps the capture window chooses for the device (a new reference).
    static GstCaps* defaultCaps(GstDevice* device);
};
