#pragma once

#include "io/BmpDecoder.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>

// Reads Windows bitmap files with the framework's error texts; BmpDecoder decodes them.
class BmpLoader {
public:
    // The largest picture accepted, counted as 4 bytes a pixel.
    static constexpr qint64 MaxPictureBytes = BmpDecoder::MaxPictureBytes;
    // The largest file read: the largest picture's pixel data at 4 bytes a pixel, with room for
    // headers, palette and run-length codes. A larger file is refused unread.
    static constexpr qint64 MaxFileBytes = MaxPictureBytes + 1024 * 1024;

    // Reads a regular file and decodes it as decode() does. Anything else at that name (a pipe,
    // a device, a folder), a missing or unreadable file and a read error throw EFOpenError at
    // once; nothing waits on the file. The bytes are read into memory, so a file that another
    // program changes meanwhile gives a picture or an error, never a fault.
    static QImage loadFromFile(const QString& fileName);
    // As above, decoding into the memory of `canvas`, the picture the result replaces, where
    // BmpDecoder::decodeOver can; a load that throws leaves `canvas` as it was.
    static QImage loadFromFile(const QString& fileName, QImage& canvas);

    // Decodes a whole file's bytes. An empty input gives an empty picture; input shorter than
    // the file header throws EReadError; anything else that is not a decodable bitmap throws
    // EInvalidGraphic.
    static QImage decode(const QByteArray& bytes);

    // Reads a regular file whole, with loadFromFile's checks and errors. `beforeRead`, when
    // given, is called with the open file's descriptor after those checks and before the first
    // read: the moment at which another program's change meets the reader (a test makes one
    // there).
    static QByteArray readFile(const QString& fileName,
                               const std::function<void(int fd)>& beforeRead = {});
};
