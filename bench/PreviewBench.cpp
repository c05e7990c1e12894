#include "PreviewBench.h"

#include "BenchCamera.h"
#include "FloorPipeline.h"
#include "FrameSampler.h"
#include "Measure.h"
#include "PaintCounter.h"
#include "Report.h"
#include "capture/control/Video.h"
#include "capture/gstreamer/CaptureView.h"
#include "capture/gstreamer/JpegDecoder.h"

#include <QMap>
#include <QTimer>

namespace {

constexpr int WarmUpFrames = 20;

QString sizeText(QSize size) {
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

} // namespace

PreviewBench::Result PreviewBench::ours(QSize size, int frameRate, int warmUp, int frames,
                                        QSize box, const QString& format) {
    BenchCamera::use(size, format);
    QWidget host;
    host.resize((box.isValid() ? box : size) + QSize(16, 16));
    auto* video = new TVideo(&host);
    video->setGeometry(QRect(QPoint(8, 8), box.isValid() ? box : size));
    video->SetFrameRate(frameRate);
    host.show();
    video->SetEnable(true);
    Result result;
    auto* window = video->findChild<CaptureView*>();
    if (!video->Enabled() || window == nullptr) {
        return result;
    }
    PaintCounter paints(window);
    QEventLoop loop;
    FrameSampler sampler(video->CaptureWindowHandle(), &paints, warmUp, frames, &loop);
    // The frame callback gets the camera's own frames: YUY2, two bytes a pixel, or an MJPEG
    // frame of its own length.
    sampler.expectBufferSize(
        format == QLatin1String("YUY2") ? DWORD(size.width() * size.height() * 2) : DWORD(1));
    video->SetOnFrame(TVideoFrameEvent::Of<FrameSampler, &FrameSampler::onFrame>(&sampler));
    QTimer::singleShot(20000 + frames * 100, &loop, &QEventLoop::quit);
    loop.exec();
    video->SetOnFrame({});
    result.frames = sampler.framesMeasured();
    result.cpuPerFrame = sampler.cpuPerFrame();
    result.callbacks = sampler.callbacksMeasured();
    result.paints = sampler.paintsMeasured();
    result.complete = sampler.done() && sampler.buffersComplete();
    video->SetEnable(false);
    return result;
}

double PreviewBench::floor(QSize size, int warmUp, int frames, QSize shown, int shownRate,
                           const QString& format) {
    BenchCamera::use(size, format);
    GstDevice* device = BenchCamera::device();
    if (device == nullptr) {
        return 0;
    }
    GstCaps* caps = BenchCamera::defaultCaps(device);
    double perFrame = 0;
    {
        FloorPipeline pipeline(device, caps, shown, shownRate);
        perFrame = pipeline.cpuPerFrame(warmUp, frames);
    }
    gst_caps_unref(caps);
    gst_object_unref(device);
    return perFrame;
}

void PreviewBench::run(Report& report) {
    BenchCamera::install();
    // On a shared machine the CPU per frame of one run, ours and the floor's alike, can differ
    // from the next run's by a quarter: five runs each give a steadier median than three.
    const int repetitions = Measure::repetitions(5);
    const int frames = qEnvironmentVariableIntValue("BENCH_FRAMES") > 0
                           ? qEnvironmentVariableIntValue("BENCH_FRAMES")
                           : 120;
    struct Case {
        QSize size;
        QList<int> rates;
    };
    const QList<Case> cases = {
        {QSize(1280, 720), {30, 15}}, {QSize(640, 480), {30}}, {QSize(1920, 1080), {30}}};
    // The figures at 30/s by size, smallest first, for the scaling line.
    QMap<int, QPair<QSize, QPair<Report::Figure, Report::Figure>>> bySize;
    for (const Case& c : cases) {
        QList<double> floors;
        QMap<int, QList<double>> oursRuns;
        QMap<int, Result> last;
        bool allPainted = true;
        // Ours and the floor take turns so that a busy moment on the machine hits both.
        for (int i = 0; i < repetitions; ++i) {
            floors.append(PreviewBench::floor(c.size, WarmUpFrames, frames));
            for (int rate : c.rates) {
                const Result r = ours(c.size, rate, WarmUpFrames, frames);
                oursRuns[rate].append(r.cpuPerFrame);
                last[rate] = r;
                // The preview paints at its rate: at least 3/4 of the frames it could show.
                const double shown = std::min(double(rate), 30.0) / 30.0 * r.frames;
                allPainted = allPainted && r.complete && r.paints >= 0.75 * shown;
            }
        }
        const Report::Figure floorMs = Measure::median(floors) * 1000;
        for (int rate : c.rates) {
            // A preview that did not paint its frames was not measured.
            const Report::Figure oursMs =
                allPainted ? Report::Figure(Measure::median(oursRuns[rate]) * 1000) : std::nullopt;
            if (rate == 30) {
                bySize.insert(c.size.width() * c.size.height(), {c.size, {oursMs, floorMs}});
            }
            report.ratio(
                QStringLiteral("1 preview %1 @%2/s CPU/frame").arg(sizeText(c.size)).arg(rate),
                oursMs, floorMs, QStringLiteral("ms"), 1.15);
            const Result& r = last[rate];
            Report::detail(
                QStringLiteral("last run: %1 camera frames, %2 paints, %3 frame callbacks%4")
                    .arg(r.frames)
                    .arg(r.paints)
                    .arg(r.callbacks)
                    .arg(allPainted ? QString() : QStringLiteral(" - TOO FEW PAINTS")));
        }
    }
    QList<QSize> sizes;
    QList<Report::Figure> ours, floors;
    for (const auto& [size, figures] : std::as_const(bySize)) {
        sizes << size;
        ours << figures.first;
        floors << figures.second;
    }
    Report::scaling(QStringLiteral("1 preview @30/s CPU/frame"), sizes, ours, floors,
                    QStringLiteral("ms"));
    runAsShown(report, repetitions, frames);
    runJpeg(report, repetitions, frames);
}

namespace {

const QSize MainWindowBox(289, 289); // the main window's live picture
constexpr int MainWindowRate = 15;   // its previews a second

// What decoding one of the camera's MJPEG frames costs, timed on its own: at the scale the
// preview decodes it for a picture shown at `shown`, and whole, as a saved frame is. Every
// decode reads all of the frame's compressed data, whatever the scale; that part the preview
// cannot leave out of the frames it shows.
QString decodeTimes(QSize shown) {
    const QList<QByteArray> frames = BenchCamera::jpegFrames();
    QList<double> scaled, whole;
    int denominator = 0;
    for (int round = 0; round < 3; ++round) {
        for (const QByteArray& frame : frames) {
            const auto* data = reinterpret_cast<const std::uint8_t*>(frame.constData());
            const auto size = std::size_t(frame.size());
            denominator = JpegDecoder::scaleDenominator(JpegDecoder::frameSize(data, size), shown);
            double start = Measure::wallSeconds();
            const bool small = !JpegDecoder::decode(data, size, shown).picture.isNull();
            scaled.append(Measure::wallSeconds() - start);
            start = Measure::wallSeconds();
            const bool large = !JpegDecoder::decode(data, size).picture.isNull();
            whole.append(Measure::wallSeconds() - start);
            if (!small || !large) {
                return QStringLiteral("a frame's decode: a frame of the camera's did not decode");
            }
        }
    }
    if (frames.isEmpty()) {
        return QStringLiteral("a frame's decode: the camera's frames could not be read");
    }
    return QStringLiteral("a frame's decode, timed on its own: at 1/%1 scale for the picture shown "
                          "%2 ms, whole %3 ms (medians); the preview decodes only the frames it "
                          "shows, about every other one of a camera's 30 a second")
        .arg(denominator)
        .arg(Measure::median(scaled) * 1000, 0, 'f', 3)
        .arg(Measure::median(whole) * 1000, 0, 'f', 3);
}

} // namespace

void PreviewBench::runAsShown(Report& report, int repetitions, int frames) {
    for (const QSize size : {QSize(640, 480), QSize(1280, 720), QSize(1920, 1080)}) {
        asShown(report, QStringLiteral("1b preview"), size, QStringLiteral("YUY2"), 1.10,
                repetitions, frames);
    }
}

void PreviewBench::runJpeg(Report& report, int repetitions, int frames) {
    for (const QSize size : {QSize(1280, 720), QSize(1920, 1080)}) {
        asShown(report, QStringLiteral("1c preview MJPEG"), size, QStringLiteral("MJPG"), 0.5,
                repetitions, frames);
    }
}

void PreviewBench::asShown(Report& report, const QString& figure, QSize size, const QString& format,
                           double target, int repetitions, int frames) {
    const QSize shown = size.scaled(MainWindowBox, Qt::KeepAspectRatio);
    QList<double> floors;
    QList<double> oursRuns;
    bool allPainted = true;
    for (int i = 0; i < repetitions; ++i) {
        floors.append(floor(size, WarmUpFrames, frames, shown, MainWindowRate, format));
        const Result r = ours(size, MainWindowRate, WarmUpFrames, frames, MainWindowBox, format);
        oursRuns.append(r.cpuPerFrame);
        allPainted = allPainted && r.complete && r.paints >= 0.75 * 0.5 * r.frames;
    }
    report.ratio(QStringLiteral("%1 %2 shown %3 @%4/s CPU/frame")
                     .arg(figure, sizeText(size), sizeText(shown))
                     .arg(MainWindowRate),
                 allPainted ? Report::Figure(Measure::median(oursRuns) * 1000) : std::nullopt,
                 Measure::median(floors) * 1000, QStringLiteral("ms"), target);
    if (format == QLatin1String("MJPG")) {
        Report::detail(decodeTimes(shown));
    }
}
