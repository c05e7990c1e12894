#pragma once

#include <gst/gst.h>

#include <memory>

namespace testcam {

class CameraSlot;

// The GstDevice that announces one scripted camera: class "Video/Source", the script's name,
// the offered modes as caps; its element is a TestCameraSource playing the same slot.
class TestCameraDevice {
public:
    static GType type();
    // A new device for `slot` (floating reference).
    static GstDevice* create(const std::shared_ptr<CameraSlot>& slot);
    // The slot behind `device`, or null when the device is not a test camera.
    static std::shared_ptr<CameraSlot> slot(GstDevice* device);
};

} // namespace testcam
