#pragma once

#include <QStringList>

// GStreamer's camera providers that cannot have a camera on this machine right now are left out
// of device monitors made from here on, so that listing the cameras never waits for them: the
// PipeWire provider when no PipeWire daemon listens for this user, the libcamera provider when
// there is no media controller device (every libcamera camera has one). A provider that can
// have cameras again is taken back in by the next call.
class CameraProviders {
public:
    // Decides for each such provider; returns the names of those left out.
    static QStringList leaveOutUnreachable();

    // Says on the error output when GStreamer's V4L2 plugin is not installed: without it no
    // USB or built-in camera is listed, and the window looks as on a machine without a camera.
    static void reportMissingV4l2();

    // Whether a PipeWire daemon can be reached: the socket the PipeWire client library
    // connects to exists.
    static bool pipeWireListens();
    // Whether the machine has a media controller device (/dev/media*).
    static bool hasMediaDevice();
};
