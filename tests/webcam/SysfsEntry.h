#pragma once

#include "WebcamConfig.h"

#include <string>

// A fake node's entry where GStreamer's V4L2 device provider looks for cameras: libudev lists
// /sys/class/video4linux/videoN (a directory whose "subsystem" link names video4linux, whose
// uevent gives MAJOR, MINOR and DEVNAME) and reads the properties udev's v4l_id would have
// added (ID_V4L_VERSION, ID_V4L_CAPABILITIES, ID_V4L_PRODUCT) from the udev database,
// /run/udev/data/c81:N. Both folders are the launcher's private tmpfs mounts; nothing is
// written unless they are.
class SysfsEntry {
public:
    // Why entries cannot be made here, or empty when the launcher's private folders are in
    // place.
    static std::string unavailableReason();
    // Returns what went wrong, empty when the entry is there.
    static std::string add(int index, const WebcamConfig& config);
    static void remove(int index);
};
