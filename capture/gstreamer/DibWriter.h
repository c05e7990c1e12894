#pragma once
#include <QByteArray>
#include <QImage>

// Writes a frame as a device-independent bitmap file: BITMAPFILEHEADER, BITMAPINFOHEADER, then
// uncompressed 24-bit rows, bottom row first, each padded to 4 bytes.
class DibWriter {
public:
    // The frame must be in the capture window's frame format; an empty array otherwise.
    // `reuse`, a file no longer needed and held nowhere else, lends its memory: writing into
    // memory already in use spares the page faults of a fresh allocation, which at 3840x2160
    // cost about as much as the encoding itself.
    static QByteArray encode(const QImage& frame, QByteArray reuse = {});
};
