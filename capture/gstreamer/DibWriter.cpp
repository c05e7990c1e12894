#include "capture/gstreamer/DibWriter.h"

#include "capture/gstreamer/FrameFormat.h"

#include <QtEndian>

#include <cstring>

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

// Drops the fourth byte of every frame pixel, leaving blue, green and red, a DIB's order. Each
// pixel is copied as four bytes whose last one the next pixel overwrites, which compiles to
// plain word moves.
void copyRow(const uchar* in, char* out, int width) {
    if (width <= 0) {
        return;
    }
    for (int x = 0; x < width - 1; ++x, in += 4, out += 3) {
        std::memcpy(out, in, 4);
    }
    std::memcpy(out, in, 3);
}

qsizetype rowSize(int width) {
    return (qsizetype(width) * 3 + 3) & ~qsizetype(3);
}

} // namespace

QByteArray DibWriter::blank(QSize size, QByteArray reuse) {
    if (size.isEmpty()) {
        return {};
    }
    const int width = size.width();
    const int height = size.height();
    const qsizetype stride = rowSize(width);
    const qsizetype imageSize = stride * height;
    const qsizetype offset = FileHeaderSize + InfoHeaderSize;
    QByteArray file;
    if (reuse.isDetached()) {
        file = std::move(reuse);
    }
    file.resize(offset + imageSize);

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

    const qsizetype used = qsizetype(width) * 3;
    if (stride > used) {
        for (int row = 0; row < height; ++row, at += stride) {
            std::memset(at + used, 0, size_t(stride - used));
        }
    }
    return file;
}

DibWriter::Rows DibWriter::rows(QByteArray& file, QSize size) {
    const qsizetype stride = rowSize(size.width());
    auto* pixels = reinterpret_cast<std::uint8_t*>(file.data()) + FileHeaderSize + InfoHeaderSize;
    return {pixels + stride * (size.height() - 1), -stride};
}

QByteArray DibWriter::encode(const QImage& frame, QByteArray reuse) {
    if (frame.isNull() || frame.format() != FrameFormat::Image) {
        return {};
    }
    QByteArray file = blank(frame.size(), std::move(reuse));
    const Rows to = rows(file, frame.size());
    for (int y = 0; y < frame.height(); ++y) {
        copyRow(frame.constScanLine(y), reinterpret_cast<char*>(to.top + to.stride * y),
                frame.width());
    }
    return file;
}
