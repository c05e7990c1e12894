#pragma once

#include <gst/gst.h>

#include <QSize>

// The one scripted camera every benchmark runs on: a moving picture, YUY2 at 30 fps, in one
// size, so that its default mode is that size.
class BenchCamera {
public:
    // gst_init and the test camera, once per process.
    static void install();
    static void use(QSize size);
    // The camera's device as a device monitor lists it (a new reference), or nullptr.
    static GstDevice* device();
    // The caps the capture window chooses for the device (a new reference).
    static GstCaps* defaultCaps(GstDevice* device);
};
