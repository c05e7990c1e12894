#pragma once

#include <gst/gst.h>

#include <memory>

namespace testcam {

class CameraSlot;

// The element a test camera creates: a bin of `videotestsrc is-live=true ! capsfilter (the
// offered modes) ! videobalance` with a ghost src pad. A pad probe on that pad plays the
// script's faults, follows colour changes and reports an unplugged camera.
class TestCameraSource {
public:
    static constexpr const char* FactoryName = "vistreltestcamsrc";

    static GType type();
    // A new element playing `slot` (floating reference).
    static GstElement* create(const std::shared_ptr<CameraSlot>& slot, const gchar* name);
};

} // namespace testcam
