/*
 * Times how long a click on Start Cam takes to bring a camera picture to the main window, against
 * a plain pipeline on the same bench camera. For each frame size, one uncounted start finds the
 * size of the picture shown. Each round then times the floor, a device enumeration and a click,
 * and stops the camera again. Medians go to the report; a failed round ends the loop and leaves
 * the figure unmeasured.
 */
#include "StartCamBench.h"

#include "BenchCamera.h"
#include "FirstPictureWatch.h"
#include "FloorPipeline.h"
#include "MainWindowSession.h"
#include "Measure.h"
#include "Report.h"
#include "capture/gstreamer/DeviceCatalogue.h"
#include "forms/Unit1.h"

#include <QCoreApplication>
#include <QTest>

namespace {

// The floor's time to its first frame as a picture of the size the window shows, in seconds
// (0 on failure).
FloorPipeline::FirstFrame floorFirstFrame(QSize shown) {
    GstDevice* device = BenchCamera::device();
    if (device == nullptr) {
        return {};
    }
    GstCaps* caps = BenchCamera::defaultCaps(device);
    const FloorPipeline::FirstFrame seconds = FloorPipeline::firstFrameSeconds(device, caps, shown);
    gst_caps_unref(caps);
    gst_object_unref(device);
    return seconds;
}

// The clock starts once the catalogue is built, so its construction is not counted; 0 stands for
// no camera found.
double enumerationSeconds() {
    DeviceCatalogue catalogue;
    const double start = Measure::wallSeconds();
    catalogue.refresh();
    return catalogue.count() > 0 ? Measure::wallSeconds() - start : 0;
}

} // namespace

void StartCamBench::measure(Report& report, QSize size, int repetitions) {
    MainWindowSession session(size);
    const QString name =
        QStringLiteral("6 Start Cam to picture %1x%2").arg(size.width()).arg(size.height());
    FirstPictureWatch watch;
    QList<double> ours, handlers, floors, delivered, enumerations;
    bool ok = true;
    // The first start loads the elements' plugins and shows the size the floor makes its
    // picture at; it does not count.
    ok = session.startCamera();
    MainWindowSession::runFor(100);
    const QSize shown = watch.pictureSize();
    ok = ok && shown.isValid();
    session.stopCamera();
    for (int i = 0; i < repetitions && ok; ++i) {
        const FloorPipeline::FirstFrame floor = floorFirstFrame(shown);
        floors.append(floor.shown);
        delivered.append(floor.delivered);
        enumerations.append(enumerationSeconds());
        MainWindowSession::runFor(30);
        // Clears what the previous round saw, just before the clock starts; a picture still marked
        // as seen would end the wait below at once.
        watch.reset();
        const double start = Measure::wallSeconds();
        QTest::mouseClick(session.form()->Button1, Qt::LeftButton);
        // mouseClick() delivers the click before it returns, so this is the time spent in the
        // button's handler, a part of the figure measured from the same start.
        handlers.append(Measure::wallSeconds() - start);
        while (!watch.seen() && Measure::wallSeconds() - start < 5) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                            5);
        }
        // The floor is checked along with our own start: a floor of 0 means it failed, and the
        // ratio would then have nothing to stand on.
        ok = watch.seen() && session.form()->Video1->Enabled() && floors.last() > 0;
        ours.append(watch.seenAt() - start);
        session.stopCamera();
    }
    ok = ok && session.failures() == 0;
    // Seconds become milliseconds here. With a floor of 50 ms, ours passes up to 60 ms.
    report.ratio(name, ok ? Report::Figure(Measure::median(ours) * 1000) : std::nullopt,
                 Measure::median(floors) * 1000, QStringLiteral("ms"), 1.2);
    Report::detail(QStringLiteral("of it: the click's handler %1 ms, of which the connect's new "
                                  "look at the cameras takes about %2 ms; the floor's camera "
                                  "delivered its first frame at %3 ms, shown %4x%5")
                       .arg(Measure::median(handlers) * 1000, 0, 'f', 1)
                       .arg(Measure::median(enumerations) * 1000, 0, 'f', 2)
                       .arg(Measure::median(delivered) * 1000, 0, 'f', 2)
                       .arg(shown.width())
                       .arg(shown.height()));
}

void StartCamBench::run(Report& report) {
    BenchCamera::install();
    const int repetitions = Measure::repetitions(3) * 5;
    measure(report, QSize(640, 480), repetitions);
    measure(report, QSize(1280, 720), repetitions);
}
