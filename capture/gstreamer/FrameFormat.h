#pragma once
// The pixel layout of the pictures a capture window shows and saves: 32 bits a pixel, in memory
// blue, green, red and an unused byte. GStreamer calls it BGRx and Qt, on a little-endian
// machine, RGB32; a 24-bit DIB's pixels are its first three bytes. The camera's frames travel in
// their own format, raw (CameraCaps) or MJPEG, and are converted or decoded only when shown or
// saved.

#include <gst/gst.h>

#include <QImage>
#include <QtGlobal>

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "BGRx is Qt's RGB32 only on little-endian machines");

namespace FrameFormat {

// What the pipeline hands on from a camera opened in whatever it gives: its frames in whatever
// raw format it delivers, in memory that can be read. A camera opened in an MJPEG mode hands on
// its MJPEG frames.
inline constexpr const char* CameraCaps = "video/x-raw";
inline constexpr QImage::Format Image = QImage::Format_RGB32;

// The sample's frame as a picture that keeps the sample's buffer mapped for as long as the
// picture, or any copy of it, lives. A null picture when the sample holds no such frame.
QImage picture(GstSample* sample);

} // namespace FrameFormat
