#include "io/BmpDecoder.h"

#include "errors/Exception.h"

#include <algorithm>
#include <bit>
#include <vector>

namespace {

constexpr qint64 FileHeaderSize = 14;
constexpr quint32 CoreHeaderSize = 12; // the OS/2 header, with 16-bit sizes and 3-byte colours
constexpr quint32 InfoHeaderSize = 40;
constexpr quint32 MasksInHeaderSize = 52; // from here on the colour masks are part of the header
constexpr quint32 AlphaInHeaderSize = 56; // and the alpha mask too
constexpr qint64 MasksSize = 12;          // red, green and blue masks after a 40-byte header

constexpr quint32 Rgb = 0;
constexpr quint32 Rle8 = 1;
constexpr quint32 Rle4 = 2;
constexpr quint32 Bitfields = 3;

// The escape codes of run-length data, each after a zero count.
constexpr int EndOfLine = 0;
constexpr int EndOfBitmap = 1;
constexpr int Delta = 2;
constexpr int LongestRun = 255;

// A picture this small costs little to allocate and fill: its run-length data may leave any of
// it to the background.
constexpr qint64 SmallPicturePixels = 256 * 256;

} // namespace

BmpDecoder::Channel BmpDecoder::Channel::of(quint32 mask) {
    Channel channel;
    if (mask != 0) {
        channel.mask = mask;
        channel.shift = std::countr_zero(mask);
        channel.max = mask >> channel.shift;
    }
    return channel;
}

// The channel's value scaled to 0..255; `absent` when the pixel has no such channel.
int BmpDecoder::Channel::value(quint32 pixel, int absent) const {
    if (max == 0) {
        return absent;
    }
    const quint32 raw = (pixel & mask) >> shift;
    if (max == 255) {
        return int(raw);
    }
    return int((quint64(raw) * 255 + max / 2) / max);
}

BmpDecoder::BmpDecoder(const QByteArray& bytes) : m_bytes(bytes) {
    if (m_bytes.size() < FileHeaderSize) {
        throw EReadError();
    }
    if (m_bytes[0] != 'B' || m_bytes[1] != 'M') {
        throw EInvalidGraphic();
    }
    readInfoHeader();
    checkLayout();
    readMasks();
    readPalette();
    checkBody();
}

quint32 BmpDecoder::u32(qint64 at) const {
    const auto* p = reinterpret_cast<const uchar*>(m_bytes.constData() + at);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

quint16 BmpDecoder::u16(qint64 at) const {
    const auto* p = reinterpret_cast<const uchar*>(m_bytes.constData() + at);
    return quint16(p[0] | p[1] << 8);
}

void BmpDecoder::readInfoHeader() {
    if (m_bytes.size() < FileHeaderSize + 4) {
        throw EInvalidGraphic();
    }
    m_pixelOffset = u32(10);
    m_headerSize = u32(FileHeaderSize);
    if ((m_headerSize != CoreHeaderSize && m_headerSize < InfoHeaderSize) ||
        m_bytes.size() - FileHeaderSize < qint64(m_headerSize)) {
        throw EInvalidGraphic();
    }
    m_paletteStart = FileHeaderSize + m_headerSize;
    if (m_headerSize == CoreHeaderSize) {
        m_width = u16(FileHeaderSize + 4);
        m_height = u16(FileHeaderSize + 6);
        m_bitCount = u16(FileHeaderSize + 10);
        return;
    }
    m_width = qint32(u32(FileHeaderSize + 4));
    const qint64 height = qint32(u32(FileHeaderSize + 8)); // negative: rows stored top-down
    m_topDown = height < 0;
    m_height = m_topDown ? -height : height;
    m_bitCount = u16(FileHeaderSize + 14);
    m_compression = u32(FileHeaderSize + 16);
    m_colours = u32(FileHeaderSize + 32);
}

void BmpDecoder::checkLayout() const {
    if (m_width <= 0 || m_height <= 0) {
        throw EInvalidGraphic();
    }
    const int bitCounts[] = {1, 4, 8, 16, 24, 32};
    if (std::find(std::begin(bitCounts), std::end(bitCounts), m_bitCount) == std::end(bitCounts)) {
        throw EInvalidGraphic();
    }
    // Run-length data is always stored bottom-up.
    const bool known = m_compression == Rgb ||
                       (m_compression == Rle8 && m_bitCount == 8 && !m_topDown) ||
                       (m_compression == Rle4 && m_bitCount == 4 && !m_topDown) ||
                       (m_compression == Bitfields && (m_bitCount == 16 || m_bitCount == 32));
    if (!known) {
        throw EInvalidGraphic();
    }
    // Each side is bounded first so that the product cannot overflow.
    if (m_width > MaxPixels || m_height > MaxPixels || m_width * m_height > MaxPixels) {
        throw EInvalidGraphic::TooLarge(MaxPictureMegabytes);
    }
    if (m_pixelOffset < m_paletteStart || m_pixelOffset > m_bytes.size()) {
        throw EInvalidGraphic();
    }
}

void BmpDecoder::readMasks() {
    if (m_compression == Bitfields) {
        const qint64 at = FileHeaderSize + InfoHeaderSize;
        if (m_headerSize < MasksInHeaderSize) {
            if (m_bytes.size() < at + MasksSize) {
                throw EInvalidGraphic();
            }
            m_paletteStart += MasksSize;
        }
        for (int i = 0; i < 3; ++i) {
            m_channels[i] = Channel::of(u32(at + 4 * i));
        }
        if (m_headerSize >= AlphaInHeaderSize) {
            m_channels[3] = Channel::of(u32(at + 12));
        }
        return;
    }
    // Without bit fields 16-bit pixels are 5 bits a colour, and 32-bit ones ignore their top byte.
    const std::array<quint32, 3> masks = m_bitCount == 16
                                             ? std::array<quint32, 3>{0x7c00, 0x03e0, 0x001f}
                                             : std::array<quint32, 3>{0xff0000, 0xff00, 0xff};
    for (int i = 0; i < 3; ++i) {
        m_channels[i] = Channel::of(masks[i]);
    }
}

void BmpDecoder::readPalette() {
    m_palette.fill(qRgb(0, 0, 0));
    if (m_bitCount > 8) {
        return;
    }
    const quint32 full = 1U << m_bitCount;
    const qint64 count = m_colours == 0 || m_colours > full ? full : m_colours;
    const qint64 entrySize = m_headerSize == CoreHeaderSize ? 3 : 4;
    if (m_paletteStart + count * entrySize > m_bytes.size()) {
        throw EInvalidGraphic();
    }
    const auto* entry = reinterpret_cast<const uchar*>(m_bytes.constData() + m_paletteStart);
    for (qint64 i = 0; i < count; ++i, entry += entrySize) {
        m_palette[i] = qRgb(entry[2], entry[1], entry[0]);
    }
}

// Uncompressed rows must all be there: a picture with rows missing is not shown in part.
void BmpDecoder::checkBody() const {
    if (m_compression == Rle8 || m_compression == Rle4) {
        checkRunLengthCanFill();
        return;
    }
    const qint64 rowBytes = (m_width * m_bitCount + 31) / 32 * 4;
    if (m_pixelOffset + rowBytes * m_height > m_bytes.size()) {
        throw EInvalidGraphic();
    }
}

// Run-length data fills a picture only with its runs, and it cannot fill more than this: a run
// of two bytes sets at most 255 pixels, and no more than the row's width, since it stops at the
// right edge; an absolute run takes two bytes and then at least one byte for every two pixels it
// sets. End of line, delta and end of bitmap set no pixel at all, however far they move: what
// they skip keeps the background. So every two bytes of data set at most min(255, width)
// pixels, whatever the picture's shape, and a picture larger than that is refused before it is
// allocated. Only a small picture may be left to the background by its data, whatever its size.
void BmpDecoder::checkRunLengthCanFill() const {
    const qint64 codes = (m_bytes.size() - m_pixelOffset) / 2;
    const qint64 fillable = codes * std::min<qint64>(LongestRun, m_width);
    if (m_width * m_height > fillable + SmallPicturePixels) {
        throw EInvalidGraphic();
    }
}

const uchar* BmpDecoder::fileRow(qint64 row) const {
    const qint64 rowBytes = (m_width * m_bitCount + 31) / 32 * 4;
    return reinterpret_cast<const uchar*>(m_bytes.constData()) + m_pixelOffset + row * rowBytes;
}

// The picture's line for the file's row `row`: rows are stored bottom-up unless marked top-down.
QRgb* BmpDecoder::pictureRow(QImage& picture, qint64 row) const {
    return reinterpret_cast<QRgb*>(picture.scanLine(int(m_topDown ? row : m_height - 1 - row)));
}

QImage::Format BmpDecoder::pictureFormat() const {
    return m_channels[3].mask != 0 ? QImage::Format_ARGB32 : QImage::Format_RGB32;
}

QImage BmpDecoder::decodeOver(QImage& canvas) const {
    const bool rows = m_compression == Rgb || m_compression == Bitfields;
    if (!rows || canvas.width() != m_width || canvas.height() != m_height ||
        canvas.format() != pictureFormat() || !canvas.isDetached()) {
        return decode();
    }
    decodeRows(canvas);
    return canvas;
}

QImage BmpDecoder::decode() const {
    QImage picture(int(m_width), int(m_height), pictureFormat());
    if (picture.isNull()) {
        throw EOutOfResources(QStringLiteral("Not enough memory for the picture"));
    }
    if (m_compression == Rle8 || m_compression == Rle4) {
        decodeRunLength(picture);
    } else {
        decodeRows(picture);
    }
    return picture;
}

void BmpDecoder::decodeRows(QImage& picture) const {
    // Every 16-bit value's colour, worked out once rather than for each pixel.
    std::vector<QRgb> colours16;
    if (m_bitCount == 16) {
        colours16.resize(0x10000);
        for (quint32 pixel = 0; pixel < 0x10000; ++pixel) {
            colours16[pixel] = bitFieldColour(pixel);
        }
    }
    for (qint64 row = 0; row < m_height; ++row) {
        const uchar* in = fileRow(row);
        QRgb* out = pictureRow(picture, row);
        if (m_bitCount <= 8) {
            decodeIndexedRow(in, out);
        } else if (m_bitCount == 16) {
            for (qint64 x = 0; x < m_width; ++x, in += 2) {
                out[x] = colours16[in[0] | in[1] << 8];
            }
        } else if (m_bitCount == 24) {
            for (qint64 x = 0; x < m_width; ++x, in += 3) {
                out[x] = qRgb(in[2], in[1], in[0]);
            }
        } else {
            for (qint64 x = 0; x < m_width; ++x, in += 4) {
                out[x] = bitFieldColour(quint32(in[0]) | quint32(in[1]) << 8 |
                                        quint32(in[2]) << 16 | quint32(in[3]) << 24);
            }
        }
    }
}

void BmpDecoder::decodeIndexedRow(const uchar* in, QRgb* out) const {
    const int perByte = 8 / m_bitCount;
    const int mask = (1 << m_bitCount) - 1;
    for (qint64 x = 0; x < m_width; ++x) {
        // The leftmost pixel is in the byte's highest bits.
        const int shift = int(perByte - 1 - x % perByte) * m_bitCount;
        out[x] = m_palette[(in[x / perByte] >> shift) & mask];
    }
}

QRgb BmpDecoder::bitFieldColour(quint32 pixel) const {
    return qRgba(m_channels[0].value(pixel, 0), m_channels[1].value(pixel, 0),
                 m_channels[2].value(pixel, 0), m_channels[3].value(pixel, 255));
}

// Pixels the data skips (by a delta, an early end of line or the end of the bitmap) keep the
// palette's first colour, the background. Runs past the right edge are cut off there. Data that
// ends before the end-of-bitmap code and before the last row is a cut-off file: not valid.
void BmpDecoder::decodeRunLength(QImage& picture) const {
    const bool fourBits = m_compression == Rle4;
    const uchar* data = reinterpret_cast<const uchar*>(m_bytes.constData()) + m_pixelOffset;
    const qint64 size = m_bytes.size() - m_pixelOffset;
    picture.fill(m_palette[0]);
    qint64 at = 0;
    qint64 x = 0;
    qint64 y = 0; // rows from the bottom
    QRgb* row = pictureRow(picture, 0);
    const auto need = [&](qint64 bytes) {
        if (size - at < bytes) {
            throw EInvalidGraphic();
        }
    };
    const auto put = [&](int index) {
        if (x < m_width) {
            row[x] = m_palette[index];
        }
        ++x;
    };
    const auto nextRows = [&](qint64 rows) {
        y += rows;
        if (y < m_height) {
            row = pictureRow(picture, y);
        }
    };
    while (y < m_height) {
        need(2);
        const int count = data[at];
        const int code = data[at + 1];
        at += 2;
        if (count > 0) { // `count` pixels of one index, or of two alternating 4-bit ones
            for (int i = 0; i < count; ++i) {
                put(fourBits ? (i % 2 == 0 ? code >> 4 : code & 0xf) : code);
            }
        } else if (code == EndOfLine) {
            x = 0;
            nextRows(1);
        } else if (code == EndOfBitmap) {
            break;
        } else if (code == Delta) {
            need(2);
            x += data[at];
            const int rows = data[at + 1];
            at += 2;
            nextRows(rows);
        } else { // `code` pixels given one by one, padded to a whole number of 16-bit words
            const qint64 bytes = fourBits ? (code + 1) / 2 : code;
            need(bytes);
            for (int i = 0; i < code; ++i) {
                put(fourBits ? (data[at + i / 2] >> (i % 2 == 0 ? 4 : 0)) & 0xf : data[at + i]);
            }
            at += bytes + bytes % 2;
        }
    }
}
