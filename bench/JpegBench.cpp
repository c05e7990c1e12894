/*
 * Times saving a picture through TJPEGImage against encoding it directly with libjpeg-turbo and
 * writing it with plain system calls. measure() draws one picture for a size and gives it to both
 * in turn, so the medians compare the same input; it then checks the saved bytes against those of
 * rawEncode() and has compareWithCjpeg() run the cjpeg tool on the same pixels. The two checks are
 * only reported and don't change the ratio.
 */
#include "JpegBench.h"

#include "Measure.h"
#include "Report.h"
#include "framework/TJPEGImage.h"

#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <jpeglib.h>
#include <unistd.h>

QImage JpegBench::picture(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, size.width(), size.height());
    sky.setColorAt(0, QColor(40, 90, 200));
    sky.setColorAt(1, QColor(240, 200, 120));
    painter.fillRect(image.rect(), sky);
    // A fixed seed, so each run draws the same shapes and noise for a given size.
    QRandomGenerator random(7);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 60; ++i) {
        painter.setBrush(QColor::fromHsv(random.bounded(360), 160, 220));
        // Radii run from 4 to height / 4 + 3: 4 to 123 for a height of 480.
        const int r = random.bounded(size.height() / 4) + 4;
        painter.drawEllipse(QPoint(random.bounded(size.width()), random.bounded(size.height())), r,
                            r);
    }
    painter.setFont(QFont(QStringLiteral("Sans"), size.height() / 12));
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("Vistrel 2.0"));
    // The painter has to let go of the image before its rows are written directly below.
    painter.end();
    // Some sensor noise, as a camera's pictures have.
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // bounded(9) gives 0 to 8, so n runs from -4 to 4. One n shifts all three channels,
            // and the clamp keeps each in a byte: 253 + 4 becomes 255.
            const int n = int(random.bounded(9)) - 4;
            const QRgb p = row[x];
            row[x] = qRgb(qBound(0, qRed(p) + n, 255), qBound(0, qGreen(p) + n, 255),
                          qBound(0, qBlue(p) + n, 255));
        }
    }
    return image;
}

QByteArray JpegBench::rawEncode(const QImage& image) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Given a null buffer, the library allocates and grows one itself; buffer and size are final
    // only after jpeg_finish_compress, and the memory is the caller's to free.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(image.width());
    cinfo.image_height = JDIMENSION(image.height());
    // RGB32 is B, G, R, x in memory on this little-endian machine: libjpeg-turbo reads it as is.
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_BGRX;
    // Works from the colour space set above and resets the other parameters, so the DCT method and
    // the quality must come after it.
    jpeg_set_defaults(&cinfo);
    cinfo.dct_method = JDCT_FLOAT;
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image.constScanLine(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    QByteArray bytes(reinterpret_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer);
    return bytes;
}

double JpegBench::floor(const QImage& image, const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    ::unlink(name.constData());
    // The old file is gone before the clock starts; encoding, creating, writing and closing are
    // timed.
    const double start = Measure::wallSeconds();
    const QByteArray bytes = rawEncode(image);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const bool ok = fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    if (fd >= 0) {
        ::close(fd);
    }
    const double elapsed = Measure::wallSeconds() - start;
    return ok ? elapsed : -1;
}

QString JpegBench::compareWithCjpeg(const QImage& image, const QByteArray& ours) {
    QTemporaryDir folder;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    QFile ppm(folder.filePath(QStringLiteral("picture.ppm")));
    if (!ppm.open(QIODevice::WriteOnly)) {
        return QStringLiteral("not compared (no temporary file)");
    }
    ppm.write(QStringLiteral("P6\n%1 %2\n255\n").arg(rgb.width()).arg(rgb.height()).toLatin1());
    for (int y = 0; y < rgb.height(); ++y) {
        // QImage pads its rows to a multiple of 4 bytes and PPM allows no padding, so only width *
        // 3 bytes of each go out: 30 of 32 for a width of 10.
        ppm.write(reinterpret_cast<const char*>(rgb.constScanLine(y)), qint64(rgb.width()) * 3);
    }
    ppm.close();
    QProcess cjpeg;
    cjpeg.start(QStringLiteral("cjpeg"),
                {QStringLiteral("-quality"), QStringLiteral("90"), QStringLiteral("-dct"),
                 QStringLiteral("float"), ppm.fileName()});
    // Covers a cjpeg that can't be started, one that takes over 30 seconds and one that reports an
    // error.
    if (!cjpeg.waitForFinished(30000) || cjpeg.exitCode() != 0) {
        return QStringLiteral("not compared (cjpeg did not run)");
    }
    const QByteArray theirs = cjpeg.readAllStandardOutput();
    return theirs == ours
               ? QStringLiteral("identical")
               : QStringLiteral("DIFFERS (%1 vs %2 bytes)").arg(ours.size()).arg(theirs.size());
}

void JpegBench::measure(Report& report, QSize size, int repetitions) {
    const QImage image = picture(size);
    QTemporaryDir folder;
    const QString oursPath = folder.filePath(QStringLiteral("ours.jpg"));
    const QString floorPath = folder.filePath(QStringLiteral("floor.jpg"));
    QList<double> ours, floors, assign;
    for (int i = 0; i < repetitions; ++i) {
        // Removed outside the timing, so that each save creates its file as the floor's does.
        QFile::remove(oursPath);
        const double start = Measure::wallSeconds();
        TJPEGImage jpeg;
        jpeg.Assign(image);
        const double assigned = Measure::wallSeconds();
        jpeg.SaveToFile(oursPath);
        const double end = Measure::wallSeconds();
        ours.append(end - start);
        assign.append(assigned - start);
        floors.append(floor(image, floorPath));
    }
    QFile saved(oursPath);
    saved.open(QIODevice::ReadOnly);
    const QByteArray oursBytes = saved.readAll();
    // Compares the file of the last round only, as each round replaces the one before.
    const bool sameAsFloor = oursBytes == rawEncode(image);
    report.ratio(QStringLiteral("3 JPEG save %1x%2").arg(size.width()).arg(size.height()),
                 Measure::median(ours) * 1000, Measure::median(floors) * 1000, QStringLiteral("ms"),
                 1.05);
    Report::detail(QStringLiteral("Assign %1 ms; same bytes as the floor: %2; "
                                  "against cjpeg -quality 90 -dct float: %3")
                       .arg(Measure::median(assign) * 1000, 0, 'f', 2)
                       .arg(sameAsFloor ? QStringLiteral("yes") : QStringLiteral("NO"))
                       .arg(compareWithCjpeg(image, oursBytes)));
}

void JpegBench::run(Report& report) {
    const int repetitions = Measure::repetitions(3) * 3;
    measure(report, QSize(640, 480), repetitions);
    measure(report, QSize(1920, 1080), repetitions);
}
