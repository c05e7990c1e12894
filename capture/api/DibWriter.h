#pragma once
#include <QByteArray>
#include <QString>

// Writes a frame of 32-bit BGRx pixels as a device-independent bitmap file: BITMAPFILEHEADER,
// BITMAPINFOHEADER, then uncompressed 24-bit rows, bottom row first, each padded to 4 bytes.
class DibWriter {
public:
    static QByteArray encode(const uchar* bgrx, int width, int height, int stride);
    // Writes through a temporary file renamed into place, so the named file is either the
    // complete new picture or what it was before. True when the file was replaced.
    static bool write(const QString& path, const uchar* bgrx, int width, int height, int stride);
};
