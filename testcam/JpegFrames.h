#pragma once

#include <QByteArray>
#include <QList>
#include <QSize>

namespace testcam {

// The frames a test camera that sends MJPEG hands on in turn, encoded as a UVC webcam's
// (JpegEncoder): a textured picture with a ball moving over it, so that decoding them costs what
// a real camera's frames cost. They are encoded once, before streaming, so that the camera
// itself costs next to nothing while it sends them.
class JpegFrames {
public:
    static QList<QByteArray> moving(QSize size, int count);

private:
    static QByteArray encode(QSize size, int frame, int count);
};

} // namespace testcam
