#include "MemoryBench.h"

#include "BenchCamera.h"
#include "FloorPipeline.h"
#include "MainWindowSession.h"
#include "Measure.h"
#include "Report.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdio>
#include <malloc.h>

namespace {

constexpr int PreviewFrames = 90;
// The program's window, fonts and libraries are allowed this much over a process that only runs
// the camera's pipeline.
constexpr double PeakTarget = 1.15;

// Resident memory in kilobytes with the allocator's free pages given back first, so that only
// memory still in use counts.
qint64 residentKilobytes() {
    malloc_trim(0);
    return Measure::statusKilobytes("VmRSS");
}

double floorPeakKilobytes() {
    QProcess floor;
    floor.start(QCoreApplication::applicationFilePath(), {QStringLiteral("memory-floor")});
    if (!floor.waitForFinished(60000)) {
        floor.kill();
        floor.waitForFinished();
        return 0;
    }
    return floor.readAllStandardOutput().trimmed().toDouble();
}

} // namespace

void MemoryBench::runFloor() {
    BenchCamera::install();
    BenchCamera::use(QSize(1280, 720));
    GstDevice* device = BenchCamera::device();
    GstCaps* caps = BenchCamera::defaultCaps(device);
    {
        FloorPipeline pipeline(device, caps);
        pipeline.cpuPerFrame(10, PreviewFrames);
    }
    std::printf("%lld\n", static_cast<long long>(Measure::statusKilobytes("VmHWM")));
}

void MemoryBench::run(Report& report) {
    BenchCamera::install();
    const bool quick = Measure::repetitions(3) < 3;
    const int steps = quick ? 60 : 300;
    const int cycles = quick ? 6 : 30;
    MainWindowSession session(QSize(1280, 720));
    if (!session.startCamera()) {
        report.limit(QStringLiteral("5 RSS growth over soak"), std::nullopt, QString(),
                     QStringLiteral("MB"), 2);
        return;
    }
    MainWindowSession::runFor(PreviewFrames * 1000 / 30);
    const double peak = double(Measure::statusKilobytes("VmHWM"));
    report.ratio(QStringLiteral("5 peak RSS previewing 1280x720"), peak / 1024,
                 floorPeakKilobytes() / 1024, QStringLiteral("MB"), PeakTarget);
    Report::detail(QStringLiteral("the floor: the floor pipeline's process, with no window, "
                                  "converting every frame at its full size"));

    // Warm up: every slot and thumbnail written once, a few restarts, before the first reading.
    for (int i = 0; i < 12; ++i) {
        session.takePicture();
    }
    for (int i = 0; i < 3; ++i) {
        session.stopCamera();
        session.startCamera();
    }
    // The preview's buffers are all in use only once it has run for a moment.
    MainWindowSession::runFor(500);
    const qint64 before = residentKilobytes();
    const double start = Measure::wallSeconds();
    int failed = 0;
    for (int i = 0; i < steps; ++i) {
        failed += session.takePicture() < 0 ? 1 : 0;
        if (i % (steps / cycles) == steps / cycles - 1) {
            session.stopCamera();
            failed += session.startCamera() ? 0 : 1;
        }
    }
    MainWindowSession::runFor(500);
    const qint64 after = residentKilobytes();
    report.limit(QStringLiteral("5 RSS growth over soak"),
                 failed == 0 ? Report::Figure(double(after - before) / 1024) : std::nullopt,
                 QStringLiteral("0 MB"), QStringLiteral("MB"), 2);
    Report::detail(QStringLiteral("%1 capture steps and %2 Stop/Start cycles at 1280x720 in %3 s; "
                                  "RSS %4 -> %5 MB (after malloc_trim); %6 failed, %7 reports")
                       .arg(steps)
                       .arg(cycles)
                       .arg(Measure::wallSeconds() - start, 0, 'f', 1)
                       .arg(before / 1024.0, 0, 'f', 1)
                       .arg(after / 1024.0, 0, 'f', 1)
                       .arg(failed)
                       .arg(session.failures()));
}
