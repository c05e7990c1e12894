#pragma once
#include <QByteArray>
#include <QImage>
#include <QSize>

#include <cstddef>
#include <cstdint>

// Writes a frame as a device-independent bitmap file: BITMAPFILEHEADER, BITMAPINFOHEADER, then
// uncompressed 24-bit rows (blue, green, red), bottom row first, each padded to 4 bytes.
class DibWriter {
public:
    // Where a file's rows are, from the picture's top row down: `stride` is negative, since the
    // file keeps them bottom-up.
    struct Rows {
        std::uint8_t* top = nullptr;
        std::ptrdiff_t stride = 0;
    };

    // The frame must be in the capture window's frame format; an empty array otherwise.
    // `reuse`, a file no longer needed and held nowhere else, lends its memory: writing into
    // memory already in use spares the page faults of a fresh allocation, which at 3840x2160
    // cost about as much as the encoding itself.
    static QByteArray encode(const QImage& frame, QByteArray reuse = {});
    // A file for a picture of `size`, its headers written and its rows' padding zeroed, for a
    // decoder or converter to write the pixels into (rows()). `reuse` lends its memory as for
    // encode(). Empty when the size is empty.
    static QByteArray blank(QSize size, QByteArray reuse = {});
    // The rows of a file from blank() or encode() for a picture of `size`.
    static Rows rows(QByteArray& file, QSize size);
};
