#pragma once

#include <gst/gst.h>

#include <memory>

namespace testcam {

class CameraSlot;

// The element a test camera that sends MJPEG creates: a live `appsrc` that hands on the slot's
// encoded frames in turn, at the camera's rate. The frames are lent, not copied, so the camera
// costs next to nothing beside what receives them.
class TestCameraJpegSource {
public:
    // A new element playing `slot` (floating reference).
    static GstElement* create(const std::shared_ptr<CameraSlot>& slot, const gchar* name);
};

} // namespace testcam
