// Camera faults through the real main window on the test camera: a camera that refuses to start,
// never delivers a frame, breaks, ends or stalls after some frames, is unplugged while previewing,
// or is busy with another program. The program must keep its event loop running, say what the
// command says, leave the camera idle, report "Take Picture" clearly, never pass an old frame off
// as a new picture, and recover by Stop Cam / Start Cam once the camera is back.
#include "Files.h"
#include "Heartbeat.h"
#include "MainWindowFixture.h"
#include "ProcessUsage.h"
#include "TestCameraTypes.h"
#include "TestRunner.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QMessageBox>

using testcam::DeviceScript;
using testcam::Fault;

namespace {

// When the fault shows.
enum class Moment {
    AtStart,         // the camera is faulty when Start Cam connects it
    WhilePreviewing, // the camera's own stream breaks after its first frames
    Unplugged,       // the cable is pulled while the preview runs
    Busy,            // another program took the camera between a Stop Cam and a Start Cam
    Stalled,         // the camera stops delivering frames while previewing, without an error
};

// Longer than a save waits for a frame: the last frame of a stalled camera is then older than
// any picture may be.
constexpr int StalePictureMs = 3000;

bool previewing(TForm1* form, QColor colour) {
    const CaptureSession* session = MainWindowFixture::previewSession(form);
    const CaptureView* window = MainWindowFixture::previewWindow(form);
    return session != nullptr && session->isConnected() && !window->shownFrame().isNull() &&
           nearColour(window->shownFrame().pixelColor(4, 4), colour);
}

// How many frames the camera has delivered to the preview's capture window.
int frameCount(TForm1* form) {
    CAPSTATUS status{};
    const CaptureSession* session = MainWindowFixture::previewSession(form);
    return session != nullptr && session->status(status) ? int(status.dwCurrentVideoFrame) : -1;
}

} // namespace

class TestCameraFaults : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { MainWindowFixture::installCamera(); }

    void faultIsSurvivedAndRecovered_data() {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<Moment>("moment");
        QTest::addColumn<bool>("oldPicture"); // an earlier images//static.bmp exists
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("report");

        const QStringList none;
        QTest::newRow("refuses to start") << Fault::RefuseStart << Moment::AtStart << false
                                          << QStringList{Texts::OpenFailed} << Texts::NoSnapshot;
        QTest::newRow("never delivers a frame")
            << Fault::NoFrames << Moment::AtStart << true << QStringList{Texts::OpenFailed}
            << Texts::NoNewPicture;
        QTest::newRow("fails after frames") << Fault::ErrorAfterFrames << Moment::WhilePreviewing
                                            << false << none << Texts::NoSnapshot;
        QTest::newRow("ends its stream") << Fault::EndAfterFrames << Moment::WhilePreviewing << true
                                         << none << Texts::NoNewPicture;
        QTest::newRow("unplugged while previewing")
            << Fault::None << Moment::Unplugged << true << none << Texts::NoNewPicture;
        QTest::newRow("stalls while previewing")
            << Fault::StallAfterFrames << Moment::Stalled << true << none << Texts::NoNewPicture;
        QTest::newRow("busy with another program")
            << Fault::RefuseStart << Moment::Busy << true << QStringList{Texts::OpenFailed}
            << Texts::NoNewPicture;
    }

    void faultIsSurvivedAndRecovered() {
        QFETCH(Fault, fault);
        QFETCH(Moment, moment);
        QFETCH(bool, oldPicture);
        QFETCH(QStringList, messages);
        QFETCH(QString, report);

        DeviceScript camera = solidCamera(Qt::red);
        camera.sizes = {QSize(320, 240)};
        DeviceScript faulty = camera;
        faulty.fault = fault;
        faulty.faultAfterFrames = 10;
        MainWindowFixture f({moment == Moment::Busy ? camera : faulty});
        TForm1* form = f.form;
        const QString staticFile = f.path("images/static.bmp");
        if (oldPicture) {
            QImage earlier(8, 8, QImage::Format_RGB32);
            earlier.fill(Qt::blue);
            QVERIFY(earlier.save(staticFile, "BMP"));
        }
        const QByteArray earlierBytes = fileContents(staticFile);
        Heartbeat heartbeat;

        if (moment == Moment::Busy) {
            f.click(form->Button1);
            QTRY_VERIFY(previewing(form, Qt::red));
            f.click(form->Button2);
            testcam::TestCamera::setDevices({faulty});
        }
        f.click(form->Button1);
        if (moment == Moment::Unplugged) {
            QTRY_VERIFY(previewing(form, Qt::red));
            testcam::TestCamera::unplug(0);
        }
        if (moment == Moment::WhilePreviewing || moment == Moment::Unplugged) {
            QVERIFY(MainWindowFixture::previewSession(form) != nullptr);
            QTRY_VERIFY(!MainWindowFixture::previewSession(form)->isConnected());
            // The box says so in place of the picture, naming the camera; no message box.
            CaptureView* view = MainWindowFixture::previewWindow(form);
            QTRY_COMPARE(view->notice(), Texts::cameraStopped(camera.name));
            const int drawn = textPixels(view);
            QVERIFY2(drawn > 20, qPrintable(QString::number(drawn)));
        }
        if (moment == Moment::Stalled) {
            // The preview goes on showing the camera's last frame, which grows old.
            QTRY_VERIFY(previewing(form, Qt::red));
            QTRY_COMPARE(frameCount(form), faulty.faultAfterFrames);
            QTest::qWait(StalePictureMs);
            QCOMPARE(frameCount(form), faulty.faultAfterFrames);
        }
        QCOMPARE(f.catcher->seen, messages);

        f.click(form->Button3);
        QTRY_COMPARE(f.catcher->seen, messages + QStringList{report});
        QCOMPARE(f.counters(), QStringLiteral("1/0/0"));
        QVERIFY(form->Image1->Empty());
        QCOMPARE(fileContents(staticFile), earlierBytes);
        const qint64 stall = heartbeat.longestGapMs();
        qInfo("longest event-loop stall: %lld ms", stall);
        // Waits for the camera are bounded at 5 s; the margin is for a loaded machine.
        QCOMPARE_LT(stall, 10000);

        // Nothing keeps running for a camera that is gone.
        const double cpuBefore = ProcessUsage::cpuSeconds();
        QTest::qWait(1000);
        const double idleCpu = ProcessUsage::cpuSeconds() - cpuBefore;
        qInfo("CPU time over 1 s idle: %.3f s", idleCpu);
        // An idle program uses a few hundredths of a second; anything spinning uses most of it.
        QCOMPARE_LT(idleCpu, 0.5);

        // The camera is back: Stop Cam / Start Cam shows it and Take Picture works again.
        testcam::TestCamera::setDevices({solidCamera(Qt::green)});
        f.click(form->Button2);
        f.click(form->Button1);
        QTRY_VERIFY(previewing(form, Qt::green));
        f.click(form->Button3);
        QCOMPARE(f.counters(), QStringLiteral("2/1/0"));
        QVERIFY(nearColour(MainWindowFixture::centreColour(form->Image1), Qt::green));
        QCOMPARE(f.catcher->seen.size(), messages.size() + 1);
    }

    // Real cameras are slow in their own ways: one takes seconds to deliver its first frame
    // while its exposure settles, another delivers one frame a second. Start Cam waits for the
    // first frame and shows the picture without an error, and Take Picture saves it.
    void aSlowCameraIsShownAndTaken_data() {
        QTest::addColumn<int>("firstFrameAfterMs");
        QTest::addColumn<int>("fps");
        QTest::newRow("first frame after 3 s") << 3000 << 30;
        QTest::newRow("one frame a second") << 0 << 1;
    }
    void aSlowCameraIsShownAndTaken() {
        QFETCH(int, firstFrameAfterMs);
        QFETCH(int, fps);
        DeviceScript camera = solidCamera(Qt::red);
        camera.sizes = {QSize(320, 240)};
        camera.firstFrameAfterMs = firstFrameAfterMs;
        camera.fps = fps;
        MainWindowFixture f({camera});
        TForm1* form = f.form;
        QElapsedTimer clock;
        clock.start();
        f.click(form->Button1);
        QCOMPARE(f.catcher->seen, QStringList());
        QTRY_VERIFY(previewing(form, Qt::red));
        QCOMPARE_GE(clock.elapsed(), firstFrameAfterMs);
        QVERIFY(form->Video1->Enabled());

        f.click(form->Button3);
        QCOMPARE(f.catcher->seen, QStringList());
        QCOMPARE(f.counters(), QStringLiteral("2/1/0"));
        QCOMPARE(form->Image1->Picture().size(), QSize(320, 240));
        QVERIFY(nearColour(MainWindowFixture::centreColour(form->Image1), Qt::red));
    }

    // "Your Device configuration" connects the camera again in the mode picked there. A mode
    // the camera will not open is reported like a failed start; the camera then runs in its old
    // mode again, or, when another program has taken it meanwhile and it opens in neither, the
    // window shows it stopped, and Start Cam brings it back once it is free.
    void aModeTheCameraWillNotOpenIsReported_data() {
        QTest::addColumn<bool>("takenMeanwhile");
        QTest::newRow("the camera refuses the mode") << false;
        QTest::newRow("another program takes the camera") << true;
    }
    void aModeTheCameraWillNotOpenIsReported() {
        QFETCH(bool, takenMeanwhile);
        DeviceScript camera = solidCamera(Qt::red);
        camera.sizes = {QSize(640, 480), QSize(320, 240)};
        if (!takenMeanwhile) {
            camera.failingSize = QSize(320, 240);
        }
        MainWindowFixture f({camera});
        TForm1* form = f.form;
        QStringList shown;
        QList<bool> enabledWhileShown;
        f.catcher = std::make_unique<ModalAnswerer>([&](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                shown << box->text();
                enabledWhileShown << form->Video1->Enabled();
                box->buttons().constFirst()->click();
                return;
            }
            auto* dialog = qobject_cast<QDialog*>(modal);
            auto* modes = dialog != nullptr ? dialog->findChild<QComboBox*>("modeBox") : nullptr;
            QVERIFY(modes != nullptr);
            const int smaller = modes->findText(QStringLiteral("320 × 240"), Qt::MatchStartsWith);
            QCOMPARE_GE(smaller, 0);
            modes->setCurrentIndex(smaller);
            if (takenMeanwhile) {
                testcam::TestCamera::setBusy(0, true);
            }
            dialog->accept();
        });
        f.click(form->Button1);
        QTRY_VERIFY(previewing(form, Qt::red));

        form->YourDeviceconfiguration1->trigger();
        RETURN_IF_FAILED();
        QCOMPARE(shown, QStringList({"Error: Unable to open video stream."}));
        QCOMPARE(enabledWhileShown, QList<bool>{!takenMeanwhile});
        QCOMPARE(form->Video1->Enabled(), !takenMeanwhile);
        QCOMPARE(MainWindowFixture::previewSession(form)->isConnected(), !takenMeanwhile);
        QCOMPARE(form->Button1->isVisible(), takenMeanwhile); // "Start Cam"
        QCOMPARE(form->Button2->isVisible(), !takenMeanwhile);
        QCOMPARE(form->Button3->isEnabled(), !takenMeanwhile);
        if (takenMeanwhile) {
            testcam::TestCamera::setBusy(0, false);
            f.click(form->Button1);
        }

        // The old mode runs: the next picture has its size.
        QTRY_VERIFY(previewing(form, Qt::red));
        f.click(form->Button3);
        QCOMPARE(f.counters(), QStringLiteral("2/1/0"));
        QCOMPARE(form->Image1->Picture().size(), QSize(640, 480));
        QCOMPARE(shown.size(), 1);
    }
};

VISTREL_TEST_CLASS(TestCameraFaults, "reliability_camera_faults");
#include "tst_camerafaults.moc"
