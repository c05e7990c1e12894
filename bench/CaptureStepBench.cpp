/*
 * Times the main window's capture step against a floor that handles the same bytes, and reports
 * the ratio for each size. run() goes through the sizes; measure() alternates a real step with
 * floor(), which writes and decodes the bytes of the very files that step has just left, so both
 * sides deal with equal content. A floor that fails returns -1, and one bad round leaves the size
 * without a figure for the step. breakdown() and spread() only explain a figure that was measured.
 */
#include "CaptureStepBench.h"

#include "BenchCamera.h"
#include "MainWindowSession.h"
#include "Measure.h"
#include "Report.h"
#include "capture/control/Video.h"
#include "forms/Unit1.h"
#include "framework/TImage.h"

#include <QFile>
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <jpeglib.h>
#include <unistd.h>
#include <vector>

namespace {

// The step is to cost no more than writing the same bytes raw and decoding them again.
constexpr double StepTarget = 1.0;

// A file that can't be opened gives an empty array, which floor() then fails to decode, so a
// missing picture ends as a failed round.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writePlain(const QString& path, const QByteArray& bytes) {
    // Unlinking first makes each write create a new file instead of overwriting the old one.
    const QByteArray name = QFile::encodeName(path);
    ::unlink(name.constData());
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        return false;
    }
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    // close() comes first in the expression so that the descriptor is released after a failed
    // write too; a short write counts as failed.
    return ::close(fd) == 0 && written;
}

// A whole MJPEG frame decoded by libjpeg-turbo into 4-byte pixels, as plainly as it can be.
bool decodeJpeg(const QByteArray& jpeg) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.constData()),
                 static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    // Set between reading the header, which picks default output settings, and starting, which
    // fixes them. BGRX takes 4 bytes a pixel, hence the factor below: 1280x720 needs 3,686,400
    // bytes.
    info.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&info);
    std::vector<JSAMPLE> pixels(std::size_t(info.output_width) * info.output_height * 4);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = &pixels[std::size_t(info.output_scanline) * info.output_width * 4];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    // Read before the destroy call. libjpeg counts damaged data it could patch over as warnings,
    // so a single one makes the frame count as not whole.
    const bool whole = info.output_width > 0 && errors.num_warnings == 0;
    jpeg_destroy_decompress(&info);
    return whole;
}

// The fastest and the slowest step, with the page faults each took: where the parts, timed on
// their own, add up to less than the step's median, this shows whether fresh memory (the first
// pictures, whose buffers the allocator has not yet kept) made the difference.
QString spread(const QList<double>& steps, const QList<double>& faults) {
    // One index serves both lists, so they need equal lengths and at least one entry; of equal
    // times the first wins.
    const auto fastest = std::min_element(steps.begin(), steps.end()) - steps.begin();
    const auto slowest = std::max_element(steps.begin(), steps.end()) - steps.begin();
    return QStringLiteral("the steps one by one: the fastest %1 ms with %2 page faults, the "
                          "slowest %3 ms with %4 (step %5 of %6)")
        .arg(steps[fastest] * 1000, 0, 'f', 2)
        .arg(faults[fastest], 0, 'f', 0)
        .arg(steps[slowest] * 1000, 0, 'f', 2)
        .arg(faults[slowest], 0, 'f', 0)
        .arg(slowest + 1)
        .arg(steps.size());
}

} // namespace

double CaptureStepBench::floor(const QByteArray& first, const QByteArray& second,
                               const QString& folder, const QByteArray& jpeg) {
    const QString a = folder + QStringLiteral("/floor-a.bmp");
    const QString b = folder + QStringLiteral("/floor-b.bmp");
    // Removed before the clock starts, so that deleting the last round's files isn't timed.
    QFile::remove(a);
    QFile::remove(b);
    const double start = Measure::wallSeconds();
    // An empty jpeg skips the decoding. A failure skips what follows in this line, which makes the
    // time too short, but then -1 is returned instead of it.
    bool ok = (jpeg.isEmpty() || decodeJpeg(jpeg)) && writePlain(a, first) && writePlain(b, second);
    // Decoded from the bytes in memory, so reading the files back is no part of the floor.
    const QImage one = QImage::fromData(first, "bmp");
    const QImage two = QImage::fromData(second, "bmp");
    const double elapsed = Measure::wallSeconds() - start;
    ok = ok && !one.isNull() && !two.isNull();
    return ok ? elapsed : -1;
}

// Runs five rounds and adds up the medians of the five parts, so the sum need not equal any one
// round's total. `step` is already in milliseconds; the lists are in seconds until ms() converts
// them.
QString CaptureStepBench::breakdown(MainWindowSession& session, double step) {
    TForm1* form = session.form();
    TImage* thumbnail = form->Image2;
    const QString latest = session.imagesPath(QStringLiteral("static.bmp"));
    const QString ring = session.imagesPath(QStringLiteral("breakdown.bmp"));
    QList<double> saveLatest, saveRing, loadLatest, loadRing, paint;
    for (int i = 0; i < 5; ++i) {
        MainWindowSession::runFor(60); // a new frame, so the first save converts it
        double t = Measure::wallSeconds();
        const bool saved = form->Video1->saveFrame(latest) > 0;
        saveLatest.append(Measure::wallSeconds() - t);
        t = Measure::wallSeconds();
        const bool savedAgain = form->Video1->saveFrame(ring) > 0;
        saveRing.append(Measure::wallSeconds() - t);
        // One failed save gives up the whole breakdown, since the loads after it could read an old
        // picture or none.
        if (!saved || !savedAgain) {
            return QStringLiteral("the step's parts: a save failed");
        }
        t = Measure::wallSeconds();
        form->Image1->LoadFromFile(latest);
        loadLatest.append(Measure::wallSeconds() - t);
        t = Measure::wallSeconds();
        thumbnail->LoadFromFile(ring);
        loadRing.append(Measure::wallSeconds() - t);
        t = Measure::wallSeconds();
        form->Image1->repaint();
        thumbnail->repaint();
        paint.append(Measure::wallSeconds() - t);
    }
    const auto ms = [](const QList<double>& v) { return Measure::median(v) * 1000; };
    const double sum = ms(saveLatest) + ms(saveRing) + ms(loadLatest) + ms(loadRing) + ms(paint);
    return QStringLiteral("the step's parts, run as the step runs them: save the latest picture "
                          "%1 ms (the frame converted, encoded, written), save it again to the "
                          "ring %2 ms, load them %3 + %4 ms, paint both %5 ms; together %6 ms "
                          "of the step's %7 ms")
        .arg(ms(saveLatest), 0, 'f', 2)
        .arg(ms(saveRing), 0, 'f', 2)
        .arg(ms(loadLatest), 0, 'f', 2)
        .arg(ms(loadRing), 0, 'f', 2)
        .arg(ms(paint), 0, 'f', 2)
        .arg(sum, 0, 'f', 2)
        .arg(step, 0, 'f', 2);
}

QPair<Report::Figure, Report::Figure> CaptureStepBench::measure(Report& report, const QString& name,
                                                                QSize size, const QString& format,
                                                                int repetitions) {
    MainWindowSession session(size, format);
    const QList<QByteArray> frames = BenchCamera::jpegFrames();
    if (!session.startCamera()) {
        report.ratio(name, std::nullopt, std::nullopt, QStringLiteral("ms"), StepTarget);
        return {};
    }
    MainWindowSession::runFor(300);
    session.takePicture(); // the first step also creates the files
    QList<double> ours, floors, ourFaults, floorFaults;
    bool ok = true;
    for (int i = 0; i < repetitions; ++i) {
        // Read before the step, as this number names the ring file the step is about to write: 3
        // stands for img3.BMP.
        const int slot = session.form()->Edit3->text().toInt();
        qint64 faults = Measure::minorFaults();
        const double step = session.takePicture();
        ourFaults.append(double(Measure::minorFaults() - faults));
        ok = ok && step > 0;
        // A failed step's time goes into the list too; `ok` then keeps the median from being
        // reported.
        ours.append(step);
        const QByteArray first = readAll(session.imagesPath(QStringLiteral("static.bmp")));
        const QByteArray second =
            readAll(session.imagesPath(QStringLiteral("img%1.BMP").arg(slot)));
        // The camera's frames are taken in turn: with 4 of them, i = 5 gets frame 1. A raw camera
        // has none, and the empty array leaves the decoding out of the floor.
        const QByteArray frame = frames.isEmpty() ? QByteArray() : frames[i % frames.size()];
        faults = Measure::minorFaults();
        const double least = floor(first, second, session.imagesPath(QString()), frame);
        floorFaults.append(double(Measure::minorFaults() - faults));
        ok = ok && least > 0;
        floors.append(least);
        MainWindowSession::runFor(40);
    }
    ok = ok && session.failures() == 0;
    const Report::Figure oursMs = ok ? Report::Figure(Measure::median(ours) * 1000) : std::nullopt;
    const Report::Figure floorMs = Measure::median(floors) * 1000;
    report.ratio(name, oursMs, floorMs, QStringLiteral("ms"), StepTarget);
    if (oursMs) {
        // Left until the medians are taken, because it saves and loads more pictures in the same
        // session.
        Report::detail(breakdown(session, *oursMs));
    }
    // Memory touched for the first time faults each of its pages in, which costs far more on some
    // machines than on others; the floor's decodes take fresh pictures each time.
    Report::detail(QStringLiteral("page faults for fresh memory, the process's: %1 in a step and "
                                  "%2 in the floor's work (medians)")
                       .arg(Measure::median(ourFaults), 0, 'f', 0)
                       .arg(Measure::median(floorFaults), 0, 'f', 0));
    if (ok) {
        Report::detail(spread(ours, ourFaults));
    }
    return {oursMs, floorMs};
}

void CaptureStepBench::run(Report& report) {
    BenchCamera::install();
    const int repetitions = Measure::repetitions(3) * 5;
    const QList<QSize> sizes = {QSize(640, 480), QSize(1280, 720), QSize(1920, 1080),
                                QSize(3840, 2160)};
    QList<Report::Figure> ours, floors;
    for (QSize size : sizes) {
        const QString name =
            QStringLiteral("2 capture step %1x%2").arg(size.width()).arg(size.height());
        const QPair<Report::Figure, Report::Figure> figures =
            measure(report, name, size, QStringLiteral("YUY2"), repetitions);
        // An unmeasured size adds an empty figure, which keeps both lists in step with `sizes`.
        ours << figures.first;
        floors << figures.second;
    }
    Report::scaling(QStringLiteral("2 capture step"), sizes, ours, floors, QStringLiteral("ms"));
    // From the smallest size to the largest the step is to grow no faster than the pixels do.
    const Report::Figure growth =
        ours.first() && ours.last() ? Report::Figure(*ours.last() / *ours.first()) : std::nullopt;
    // The width is made a double before multiplying. 640x480 has 307,200 pixels and 3840x2160 has
    // 8,294,400, so the growth is set against 27.
    const auto pixels = [](QSize size) { return double(size.width()) * size.height(); };
    report.ratio(QStringLiteral("3 capture step growth %1x%2 to %3x%4")
                     .arg(sizes.first().width())
                     .arg(sizes.first().height())
                     .arg(sizes.last().width())
                     .arg(sizes.last().height()),
                 growth, pixels(sizes.last()) / pixels(sizes.first()), QStringLiteral("x"), 1.0);
    Report::detail(QStringLiteral("the floor: the growth of the pixel count"));
    for (QSize size : {QSize(1280, 720), QSize(1920, 1080)}) {
        const QString name =
            QStringLiteral("2b capture step MJPEG %1x%2").arg(size.width()).arg(size.height());
        // The figures returned are dropped: the MJPEG sizes take no part in the scaling or the
        // growth.
        measure(report, name, size, QStringLiteral("MJPG"), repetitions);
    }
}
