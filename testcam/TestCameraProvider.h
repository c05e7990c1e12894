#pragma once

#include "DeviceScript.h"

#include <gst/gst.h>

#include <memory>

namespace testcam {

class CameraSlot;

// The device provider of the test cameras, and the process-wide list of scripted cameras it
// announces. Changes to the list reach every started provider at once as device-added and
// device-removed, in script order.
class TestCameraProvider {
public:
    static constexpr const char* FactoryName = "vistreltestcamprovider";

    static GType type();

    static void setDevices(const QList<DeviceScript>& scripts);
    // The camera at `index` of the list, or null when there is none.
    static std::shared_ptr<CameraSlot> slotAt(int index);
    // Takes the camera at `index` out of the list and marks it unplugged.
    static void unplug(int index);
};

} // namespace testcam
