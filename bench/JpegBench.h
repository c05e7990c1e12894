#pragma once

#include "Report.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

// Figure 3: saving a picture as JPEG through TJPEGImage (Assign, then SaveToFile) against a raw
// libjpeg encode of the same pixels with the same settings and one write; also whether the file
// is byte for byte what `cjpeg -quality 90 -dct float` makes of the same pixels.
class JpegBench {
public:
    static void run(Report& report);

private:
    static void measure(Report& report, QSize size, int repetitions);
    // A photo-like picture in the BMP loader's format (RGB32).
    static QImage picture(QSize size);
    // The floor's encode: libjpeg straight from the picture's rows, into memory.
    static QByteArray rawEncode(const QImage& picture);
    static double floor(const QImage& picture, const QString& path);
    // "identical", "differs" or why it could not be compared.
    static QString compareWithCjpeg(const QImage& picture, const QByteArray& ours);
};
