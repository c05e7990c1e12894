#pragma once
#include <QByteArray>
#include <QImage>

// Writes a frame as a device-independent bitmap file: BITMAPFILEHEADER, BITMAPINFOHEADER, then
// uncompressed 24-bit rows, bottom row first, each padded to 4 bytes.
class DibWriter {
public:
    // The frame must be in the capture window's frame format; an empty array otherwise.
    static QByteArray encode(const QImage& frame);
};
