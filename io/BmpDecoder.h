#pragma once

#include <QByteArray>
#include <QImage>

#include <array>

// Decodes the bytes of a Windows bitmap file: the Windows headers (40 bytes and the longer
// versions) and the OS/2 one; uncompressed rows of 1, 4, 8, 16, 24 or 32 bits a pixel; 16- and
// 32-bit bit fields; 4- and 8-bit run-length data. Every picture comes out as 32-bit RGB (ARGB
// when its bit fields carry alpha), so it takes 4 bytes a pixel in memory. No picture over the
// limit is ever allocated, nor a run-length picture larger than its data could fill.
//
// The constructor reads and checks the headers; decode() the pixels. Both throw the framework's
// picture errors: EReadError for input shorter than the file header, EInvalidGraphic for
// anything that is not a whole, decodable bitmap or that is larger than the limit.
class BmpDecoder {
public:
    // The largest picture accepted, counted as 4 bytes a pixel.
    static constexpr qint64 MaxPictureMegabytes = 256;
    static constexpr qint64 MaxPictureBytes = MaxPictureMegabytes * 1024 * 1024;
    static constexpr qint64 MaxPixels = MaxPictureBytes / 4;

    explicit BmpDecoder(const QByteArray& bytes);
    QImage decode() const;
    // As decode(), into the memory of `canvas`, a picture about to be replaced, where it can:
    // when `canvas` has the picture's size and format, nothing else holds its pixels, and the
    // pixels are uncompressed rows, whose decoding cannot fail once begun. Run-length data, which
    // may turn out cut off part-way, gets a picture of its own, so that a decode that throws
    // leaves `canvas` as it was. A camera's pictures follow one another at one size: fresh memory
    // for each costs a page fault every 4 KB, which on some machines takes longer than decoding.
    QImage decodeOver(QImage& canvas) const;

private:
    // One colour channel of a bit-field pixel: where its bits are and their largest value.
    struct Channel {
        quint32 mask = 0;
        int shift = 0;
        quint32 max = 0;
        static Channel of(quint32 mask);
        int value(quint32 pixel, int absent) const;
    };

    quint32 u32(qint64 at) const;
    quint16 u16(qint64 at) const;
    void readInfoHeader();
    void checkLayout() const;
    void readMasks();
    void readPalette();
    void checkBody() const;
    void checkRunLengthCanFill() const;

    const uchar* fileRow(qint64 row) const;
    QRgb* pictureRow(QImage& picture, qint64 row) const;
    QImage::Format pictureFormat() const;
    void decodeRows(QImage& picture) const;
    void decodeIndexedRow(const uchar* in, QRgb* out) const;
    QRgb bitFieldColour(quint32 pixel) const;
    void decodeRunLength(QImage& picture) const;

    QByteArray m_bytes;
    quint32 m_headerSize = 0;
    qint64 m_width = 0;
    qint64 m_height = 0; // rows, whichever way they are stored
    bool m_topDown = false;
    int m_bitCount = 0;
    quint32 m_compression = 0;
    quint32 m_colours = 0; // palette entries the header declares; 0 for all
    qint64 m_paletteStart = 0;
    qint64 m_pixelOffset = 0;
    std::array<Channel, 4> m_channels{}; // red, green, blue, alpha
    std::array<QRgb, 256> m_palette{};   // entries the file does not give are black
};
