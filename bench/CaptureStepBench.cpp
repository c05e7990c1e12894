#include "CaptureStepBench.h"

#include "BenchCamera.h"
#include "MainWindowSession.h"
#include "Measure.h"
#include "Report.h"
#include "capture/gstreamer/DibWriter.h"
#include "forms/Unit1.h"
#include "io/AtomicFile.h"
#include "io/BmpLoader.h"

#include <QFile>
#include <QImage>
#include <QPixmap>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The step is to cost no more than writing the same bytes raw and decoding them again.
constexpr double StepTarget = 1.0;

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writePlain(const QString& path, const QByteArray& bytes) {
    const QByteArray name = QFile::encodeName(path);
    ::unlink(name.constData());
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        return false;
    }
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && written;
}

} // namespace

double CaptureStepBench::floor(const QByteArray& first, const QByteArray& second,
                               const QString& folder) {
    const QString a = folder + QStringLiteral("/floor-a.bmp");
    const QString b = folder + QStringLiteral("/floor-b.bmp");
    QFile::remove(a);
    QFile::remove(b);
    const double start = Measure::wallSeconds();
    bool ok = writePlain(a, first) && writePlain(b, second);
    const QImage one = QImage::fromData(first, "bmp");
    const QImage two = QImage::fromData(second, "bmp");
    const double elapsed = Measure::wallSeconds() - start;
    ok = ok && !one.isNull() && !two.isNull();
    return ok ? elapsed : -1;
}

QString CaptureStepBench::breakdown(const QByteArray& bmp, const QString& folder) {
    const QImage frame = QImage::fromData(bmp, "bmp").convertToFormat(QImage::Format_RGB32);
    const QString path = folder + QStringLiteral("/breakdown.bmp");
    QList<double> encode, save, load, decode, pixmap;
    for (int i = 0; i < 5; ++i) {
        double t = Measure::wallSeconds();
        const QByteArray bytes = DibWriter::encode(frame);
        encode.append(Measure::wallSeconds() - t);
        t = Measure::wallSeconds();
        AtomicFile::write(path, bytes.constData(), bytes.size(), AtomicFile::Existing::Replace);
        save.append(Measure::wallSeconds() - t);
        t = Measure::wallSeconds();
        const QImage loaded = BmpLoader::loadFromFile(path);
        load.append(Measure::wallSeconds() - t);
        t = Measure::wallSeconds();
        const QImage decoded = QImage::fromData(bytes, "bmp");
        decode.append(Measure::wallSeconds() - t);
        t = Measure::wallSeconds();
        const QImage shown =
            loaded.scaled(105, 105, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        pixmap.append(Measure::wallSeconds() - t);
    }
    const auto ms = [](const QList<double>& v) {
        return QString::number(Measure::median(v) * 1000, 'f', 2);
    };
    return QStringLiteral("each file: DIB encode %1 ms (of a write of %2 ms), load %3 ms "
                          "(Qt's decode alone %4 ms), thumbnail scaling %5 ms")
        .arg(ms(encode), ms(save), ms(load), ms(decode), ms(pixmap));
}

QPair<Report::Figure, Report::Figure> CaptureStepBench::measure(Report& report, QSize size,
                                                                int repetitions) {
    MainWindowSession session(size);
    const QString name =
        QStringLiteral("2 capture step %1x%2").arg(size.width()).arg(size.height());
    if (!session.startCamera()) {
        report.ratio(name, std::nullopt, std::nullopt, QStringLiteral("ms"), StepTarget);
        return {};
    }
    MainWindowSession::runFor(300);
    session.takePicture(); // the first step also creates the files
    QList<double> ours, floors;
    bool ok = true;
    for (int i = 0; i < repetitions; ++i) {
        const int slot = session.form()->Edit3->text().toInt();
        const double step = session.takePicture();
        ok = ok && step > 0;
        ours.append(step);
        const QByteArray first = readAll(session.imagesPath(QStringLiteral("static.bmp")));
        const QByteArray second =
            readAll(session.imagesPath(QStringLiteral("img%1.BMP").arg(slot)));
        const double least = floor(first, second, session.imagesPath(QString()));
        ok = ok && least > 0;
        floors.append(least);
        MainWindowSession::runFor(40);
    }
    ok = ok && session.failures() == 0;
    const Report::Figure oursMs = ok ? Report::Figure(Measure::median(ours) * 1000) : std::nullopt;
    const Report::Figure floorMs = Measure::median(floors) * 1000;
    report.ratio(name, oursMs, floorMs, QStringLiteral("ms"), StepTarget);
    Report::detail(breakdown(readAll(session.imagesPath(QStringLiteral("static.bmp"))),
                             session.imagesPath(QString())));
    return {oursMs, floorMs};
}

void CaptureStepBench::run(Report& report) {
    BenchCamera::install();
    const int repetitions = Measure::repetitions(3) * 5;
    const QList<QSize> sizes = {QSize(640, 480), QSize(1280, 720), QSize(1920, 1080)};
    QList<Report::Figure> ours, floors;
    for (QSize size : sizes) {
        const QPair<Report::Figure, Report::Figure> figures = measure(report, size, repetitions);
        ours << figures.first;
        floors << figures.second;
    }
    Report::scaling(QStringLiteral("2 capture step"), sizes, ours, floors, QStringLiteral("ms"));
}
