#pragma once

#include "DeviceScript.h"

namespace testcam {

// Scripted cameras for tests and benchmarks. After install(), a GstDeviceMonitor on
// "Video/Source" sees exactly the scripted devices, and their elements run real GStreamer
// pipelines. Indices are positions in the current script list, which is also the order of the
// monitor's device list.
class TestCamera {
public:
    // Registers the provider and the source element in this process and removes the machine's
    // own video device providers from the registry. Call after gst_init; calling again does
    // nothing. Starts with no devices.
    static void install();
    // The same, but the machine's own providers stay: the test cameras are seen beside its
    // cameras. Call instead of install(), once per process.
    static void installBesideTheMachines();

    // Replaces the device list; a started monitor sees the old devices go and the new ones come.
    static void setDevices(const QList<DeviceScript>& scripts);
    // Changes the picture of a Solid camera, including elements that are streaming.
    static void setColour(int index, const QColor& colour);
    // Removes the camera from the list like a pulled cable: it leaves a started monitor's list,
    // its streaming elements post an error and stop delivering, and its elements no longer start.
    static void unplug(int index);
    // Another program takes the camera (busy) or lets it go: while busy its elements that are
    // streaming go on, but no element of it starts.
    static void setBusy(int index, bool busy);
    // How many elements the camera at `index` has created so far.
    static int elementsCreated(int index);

    // The camera of the plugin module and of a source element made by name: a moving picture in
    // 640x480, 320x240 and 1280x720, YUY2 at 30 fps.
    static DeviceScript demonstrationCamera();
};

} // namespace testcam
