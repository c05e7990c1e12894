#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Reads Windows bitmap files. Our own checks of the file and info headers give the framework's
// error texts and refuse oversized pictures before anything is allocated; Qt's BMP reader
// decodes the body.
class BmpLoader {
public:
    // The largest picture accepted, counted as 4 bytes a pixel.
    static constexpr qint64 MaxPictureBytes = 256LL * 1024 * 1024;

    // Throws EFOpenError when the file cannot be opened or read, otherwise as decode().
    static QImage loadFromFile(const QString& fileName);

    // Decodes a whole file's bytes. An empty input gives an empty picture; input shorter than
    // the file header throws EReadError; anything else that is not a decodable bitmap throws
    // EInvalidGraphic.
    static QImage decode(const QByteArray& bytes);

private:
    static void checkHeaders(const QByteArray& bytes);
};
