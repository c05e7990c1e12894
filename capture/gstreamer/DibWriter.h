#pragma once
#include <QByteArray>

// Writes a frame of 32-bit BGRx pixels as a device-independent bitmap file: BITMAPFILEHEADER,
// BITMAPINFOHEADER, then uncompressed 24-bit rows, bottom row first, each padded to 4 bytes.
class DibWriter {
public:
    static QByteArray encode(const uchar* bgrx, int width, int height, int stride);
};
