#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One mode a camera offers: a pixel format at one frame size, with the frame rates offered
// there (frames per second, fastest first).
struct WebcamMode {
    std::uint32_t fourcc = 0;
    unsigned width = 0;
    unsigned height = 0;
    std::vector<unsigned> rates;
};

// What a camera does when asked to change a control that an automatic switch governs: current
// uvcvideo refuses with EACCES before asking the camera; older kernels pass the request on and
// the camera's refusal arrives as EBUSY; some cameras take the value and keep it for later.
enum class InactiveWrite { Refuse, Busy, Accept };

// How one fake V4L2 node looks and misbehaves, set from key=value lines (see README.md).
struct WebcamConfig {
    std::string card = "USB 2.0 Camera: HD Webcam";
    std::string busInfo = "usb-0000:00:14.0-1";
    std::string driver = "uvcvideo";
    bool metadataOnly = false;
    std::vector<WebcamMode> modes = typicalModes();
    // Frame k of a stream shows colours[k % size], as 0xRRGGBB.
    std::vector<std::uint32_t> colours = {0x3070c0};
    bool huffmanTables = true;
    unsigned truncateEvery = 0;
    unsigned truncatePercent = 60;
    unsigned garbageEvery = 0;
    unsigned emptyEvery = 0;
    long unplugAfterFrames = -1;
    long replugAfterMs = -1;
    bool busyFormat = false;
    bool busyBuffers = false;
    unsigned firstFrameDelayMs = 0;
    InactiveWrite inactiveWrite = InactiveWrite::Refuse;

    // The modes a common 720p UVC webcam lists: YUYV, limited by USB 2.0 bandwidth, only up to
    // 1280x720 at a low rate; MJPEG up to 1920x1080 at 30 frames per second.
    static std::vector<WebcamMode> typicalModes();
    static std::vector<WebcamMode> mjpegOnlyModes();

    // Applies the key=value lines of `text` over the current settings. Returns what could not
    // be understood, empty when every line was.
    std::string apply(const std::string& text);
};
