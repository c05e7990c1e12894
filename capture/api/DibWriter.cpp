/*
 * Builds a complete 24-bit BMP file in memory from a top-down picture of four bytes a pixel. The
 * headers are written first, then the rows from the last to the first, all through one pointer
 * that moves on with each write, so the order of the writes is the file's layout.
 */
#include "capture/api/DibWriter.h"

#include <QtEndian>

namespace {

constexpr int FileHeaderSize = 14;
constexpr int InfoHeaderSize = 40;

void putU16(char*& at, quint16 value) {
    qToLittleEndian(value, at);
    at += 2;
}

void putU32(char*& at, quint32 value) {
    qToLittleEndian(value, at);
    at += 4;
}

} // namespace

QByteArray DibWriter::encode(const uchar* bgrx, int width, int height, int stride) {
    // Rows are rounded up to a multiple of four bytes: a width of 5 gives 15 bytes, stored as 16.
    const qsizetype rowSize = (qsizetype(width) * 3 + 3) & ~qsizetype(3);
    const qsizetype imageSize = rowSize * height;
    const qsizetype offset = FileHeaderSize + InfoHeaderSize;
    // The buffer starts uninitialised, so the headers, pixels and row padding together must fill
    // each byte.
    QByteArray file(offset + imageSize, Qt::Uninitialized);

    char* at = file.data();
    *at++ = 'B';
    *at++ = 'M';
    putU32(at, quint32(file.size()));
    putU32(at, 0); // reserved
    putU32(at, quint32(offset));
    putU32(at, InfoHeaderSize);
    putU32(at, quint32(width));
    putU32(at, quint32(height)); // positive: bottom-up rows
    putU16(at, 1);               // planes
    putU16(at, 24);              // bits per pixel
    putU32(at, 0);               // BI_RGB, uncompressed
    putU32(at, quint32(imageSize));
    putU32(at, 2835); // 72 dpi, in pixels per metre
    putU32(at, 2835);
    putU32(at, 0); // colours used
    putU32(at, 0); // important colours

    for (int y = height - 1; y >= 0; --y) {
        const uchar* in = bgrx + qsizetype(y) * stride;
        char* row = at;
        for (int x = 0; x < width; ++x, in += 4) {
            *at++ = char(in[0]);
            *at++ = char(in[1]);
            *at++ = char(in[2]);
        }
        for (char* end = row + rowSize; at < end;) {
            *at++ = 0;
        }
    }
    return file;
}
