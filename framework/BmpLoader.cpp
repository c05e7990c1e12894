#include "framework/BmpLoader.h"

#include "framework/Exception.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <cstdint>
#include <cstdlib>

namespace {

constexpr qsizetype FileHeaderSize = 14;
constexpr qsizetype CoreHeaderSize = 12; // the OS/2 header with 16-bit sizes

quint32 readU32(const QByteArray& bytes, qsizetype at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData() + at);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

quint16 readU16(const QByteArray& bytes, qsizetype at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData() + at);
    return quint16(p[0] | p[1] << 8);
}

struct InfoHeader {
    qint64 width = 0;
    qint64 height = 0; // absolute; negative heights mark top-down rows
    int bitCount = 0;
    quint32 compression = 0;
};

InfoHeader readInfoHeader(const QByteArray& bytes) {
    if (bytes.size() < FileHeaderSize + 4) {
        throw EInvalidGraphic();
    }
    const quint32 headerSize = readU32(bytes, FileHeaderSize);
    if (headerSize < CoreHeaderSize || bytes.size() - FileHeaderSize < qint64(headerSize)) {
        throw EInvalidGraphic();
    }
    InfoHeader info;
    if (headerSize == CoreHeaderSize) {
        info.width = readU16(bytes, FileHeaderSize + 4);
        info.height = readU16(bytes, FileHeaderSize + 6);
        info.bitCount = readU16(bytes, FileHeaderSize + 10);
        return info;
    }
    if (headerSize < 16 + 4) {
        throw EInvalidGraphic();
    }
    info.width = qint32(readU32(bytes, FileHeaderSize + 4));
    info.height = std::llabs(qint32(readU32(bytes, FileHeaderSize + 8)));
    info.bitCount = readU16(bytes, FileHeaderSize + 14);
    if (headerSize >= 20) {
        info.compression = readU32(bytes, FileHeaderSize + 16);
    }
    return info;
}

// Uncompressed rows must all be present: Qt's reader would leave missing rows blank.
void checkBodyPresent(const QByteArray& bytes, const InfoHeader& info) {
    constexpr quint32 Rgb = 0;
    constexpr quint32 Bitfields = 3;
    if (info.compression != Rgb && info.compression != Bitfields) {
        return;
    }
    const qint64 rowBytes = (info.width * info.bitCount + 31) / 32 * 4;
    const qint64 pixelOffset = readU32(bytes, 10);
    if (pixelOffset + rowBytes * info.height > bytes.size()) {
        throw EInvalidGraphic();
    }
}

// Run-length bodies may leave pixels unset: a delta jumps over them, the picture may end early,
// and a cut-off stream stops. Qt's reader fills only the pixels the stream gives, into the
// picture it is handed when that has the size and format it decodes to, so it gets one of
// index 0, the background, and never returns uninitialised memory.
QImage blankRunLengthPicture(const InfoHeader& info) {
    constexpr quint32 Rle8 = 1;
    constexpr quint32 Rle4 = 2;
    if (info.compression != Rle8 && info.compression != Rle4) {
        return QImage();
    }
    QImage picture(int(info.width), int(info.height), QImage::Format_Indexed8);
    picture.fill(0);
    return picture;
}

} // namespace

void BmpLoader::checkHeaders(const QByteArray& bytes) {
    if (bytes.size() < FileHeaderSize) {
        throw EReadError();
    }
    if (bytes[0] != 'B' || bytes[1] != 'M') {
        throw EInvalidGraphic();
    }
    const InfoHeader info = readInfoHeader(bytes);
    if (info.width <= 0 || info.height <= 0 || info.bitCount <= 0 || info.bitCount > 32) {
        throw EInvalidGraphic();
    }
    // Each side is bounded first so that the product cannot overflow.
    constexpr qint64 MaxPixels = MaxPictureBytes / 4;
    if (info.width > MaxPixels || info.height > MaxPixels || info.width * info.height > MaxPixels) {
        throw EInvalidGraphic();
    }
    checkBodyPresent(bytes, info);
}

QImage BmpLoader::decode(const QByteArray& bytes) {
    if (bytes.isEmpty()) {
        return QImage();
    }
    checkHeaders(bytes);
    QByteArray data = bytes; // shares the bytes; QBuffer wants a non-const array
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    reader.setAutoTransform(false);
    QImage picture = blankRunLengthPicture(readInfoHeader(bytes));
    if (!reader.read(&picture) || picture.isNull()) {
        throw EInvalidGraphic();
    }
    return picture;
}

QImage BmpLoader::loadFromFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        throw EFOpenError(fileName);
    }
    if (file.size() == 0) {
        return QImage();
    }
    // Decode straight from the mapped file; a file that cannot be mapped is read instead.
    if (uchar* mapped = file.map(0, file.size())) {
        return decode(QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), file.size()));
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw EFOpenError(fileName);
    }
    return decode(bytes);
}
