#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// A picture to be saved as a JPEG file: baseline, quality 90, floating-point DCT, JFIF 1.01,
// 2x2 chroma subsampling and the standard Huffman tables.
// NOLINTBEGIN(readability-identifier-naming): names the design gives
class TJPEGImage {
public:
    // Takes a copy of the picture (shared until either changes) as opaque 32-bit pixels.
    void Assign(const QImage& picture);
    const QImage& Picture() const { return m_picture; }
    bool Empty() const { return m_picture.isNull(); }

    // The encoded file's bytes; throws Exception with libjpeg's text when encoding fails.
    QByteArray Encode() const;

    // Writes the encoded picture through a temporary file in the same folder that replaces the
    // file only when complete. Throws EFCreateError when the file cannot be written; an earlier
    // file stays as it was.
    void SaveToFile(const QString& fileName) const;

private:
    QImage m_picture;
};
// NOLINTEND(readability-identifier-naming)
