#pragma once

#include <QColor>
#include <QList>
#include <QSize>
#include <QString>

namespace testcam {

// What a test camera shows.
enum class Picture {
    Solid,  // one colour over the whole frame
    Moving, // a ball moving over a black background
};

// How a test camera misbehaves.
enum class Fault {
    None,
    RefuseStart,      // the element fails to go to PAUSED, after posting "Device is busy"
    NoFrames,         // the element goes to PLAYING but never delivers a buffer
    ErrorAfterFrames, // delivers faultAfterFrames buffers, then posts an error and stops
    EndAfterFrames,   // delivers faultAfterFrames buffers, then ends the stream
    StallAfterFrames, // delivers faultAfterFrames buffers, then none, without an error
};

// One scripted camera. Every size in `sizes` is offered in `format` at `fps`, first size first.
struct DeviceScript {
    QString name = QStringLiteral("Test camera");
    Picture picture = Picture::Solid;
    QColor colour = Qt::red; // the picture of a Solid camera
    QList<QSize> sizes = QList<QSize>(1, QSize(640, 480));
    // A raw format, or "MJPG": such a camera sends encoded frames of a moving picture, in its
    // first size only, and plays none of the faults, colours or size changes below.
    QString format = QStringLiteral("YUY2");
    int fps = 30;
    Fault fault = Fault::None;
    int faultAfterFrames = 0; // the n of the faults after frames
    // A size that is offered like the others but fails as soon as it streams, with an error and
    // no frame (none when empty).
    QSize failingSize = QSize();
    // Whether the device lists its modes. One that does not is opened in whatever it gives,
    // which may change while it streams.
    bool listsModes = true;
    // After this many frames the camera goes on in the last of `sizes`, changing its frames'
    // size while it streams (never when 0).
    int resizeAfterFrames = 0;
    // The camera delivers its first frame only this long after it starts streaming, as one whose
    // exposure settles first; the frames before are dropped (none when 0).
    int firstFrameAfterMs = 0;
    // The camera lends its frames from a pool of this many buffers, as many cameras do, and
    // sends no frame while every one of them is held (no limit when 0). Raw formats only.
    int buffers = 0;
};

} // namespace testcam
