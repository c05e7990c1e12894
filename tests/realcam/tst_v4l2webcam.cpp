// The program with USB webcams as GStreamer's own V4L2 elements meet them: the real v4l2src and
// V4L2 device provider over fake UVC webcams (tests/webcam), which send MJPEG, send damaged
// frames, are held by another program or unplugged, and have the usual UVC controls.
#include "CaptureLogRecorder.h"
#include "FakeWebcam.h"
#include "MainWindowFixture.h"
#include "TestRunner.h"

#include "capture/settings/V4l2ControlEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include <linux/videodev2.h>

namespace {

const QString Card = QStringLiteral("HD Webcam C270");
const QColor Blue(0x30, 0x70, 0xc0);
const QColor Orange(0xc0, 0x70, 0x30);

QString webcam(const QString& settings) {
    return QStringLiteral("card=%1\ncolour=%2\n").arg(Card, Blue.name()) + settings;
}

// Whether the picture is one colour all over, as every whole frame of the camera is: a damaged
// MJPEG frame that was decoded anyway has a grey lower part.
bool wholeFrameOf(const QImage& picture, const QColor& colour) {
    if (picture.isNull()) {
        return false;
    }
    const int w = picture.width() - 1;
    const int h = picture.height() - 1;
    for (const QPoint at : {QPoint(0, 0), QPoint(w, 0), QPoint(w / 2, h / 2), QPoint(0, h),
                            QPoint(w, h), QPoint(w / 3, h * 9 / 10)}) {
        if (!nearColour(picture.pixelColor(at), colour)) {
            return false;
        }
    }
    return true;
}

QImage preview(const TForm1* form) {
    const CaptureView* view = MainWindowFixture::previewWindow(form);
    return view != nullptr ? view->shownFrame() : QImage();
}

// Changes the webcam's controls in its source dialog as a user would, checking each step.
void useControls(QWidget* dialog, FakeWebcam& camera) {
    auto editor = [dialog](const char* name) {
        return dialog->findChild<V4l2ControlEditor*>(QString::fromLatin1(name));
    };
    QVERIFY(editor("Brightness") && editor("Contrast") && editor("Saturation"));
    auto* brightness = editor("Brightness")->findChild<QSlider*>();
    brightness->setValue(brightness->maximum());
    QCOMPARE(camera.control(V4L2_CID_BRIGHTNESS), brightness->maximum());

    V4l2ControlEditor* temperature = editor("White Balance Temperature");
    QVERIFY(temperature != nullptr);
    QVERIFY(!temperature->isEnabled());
    QTest::mouseClick(editor("White Balance, Automatic")->findChild<QCheckBox*>(), Qt::LeftButton);
    QCOMPARE(camera.control(V4L2_CID_AUTO_WHITE_BALANCE), 0);
    QVERIFY(temperature->isEnabled());
    temperature->findChild<QSpinBox*>()->setValue(3500);
    QCOMPARE(camera.control(V4L2_CID_WHITE_BALANCE_TEMPERATURE), 3500);

    auto* frequency = editor("Power Line Frequency")->findChild<QComboBox*>();
    QVERIFY(frequency != nullptr);
    QStringList items;
    for (int i = 0; i < frequency->count(); ++i) {
        items << frequency->itemText(i);
    }
    QCOMPARE(items, QStringList({"Disabled", "50 Hz", "60 Hz"}));
    QCOMPARE(frequency->currentText(), QStringLiteral("50 Hz"));
    frequency->setFocus();
    QTest::keyClick(frequency, Qt::Key_Down);
    QCOMPARE(camera.control(V4L2_CID_POWER_LINE_FREQUENCY), 2);

    // Defaults: the temperature is written back while white balance is still manual, then the
    // automatic modes come back; the camera refuses nothing.
    QTest::mouseClick(dialog->findChild<QPushButton*>("defaultsButton"), Qt::LeftButton);
    QVERIFY(dialog->findChild<QLabel*>("refusedLabel")->isHidden());
    QCOMPARE(camera.control(V4L2_CID_AUTO_WHITE_BALANCE), 1);
    QVERIFY(!temperature->isEnabled());
    QCOMPARE(camera.control(V4L2_CID_POWER_LINE_FREQUENCY), 1);
    for (const VistrelWebcamControlWrite& write : camera.controlWrites()) {
        QVERIFY2(write.error == 0, qPrintable(QStringLiteral("control %1 refused with errno %2")
                                                  .arg(write.id, 0, 16)
                                                  .arg(write.error)));
    }
}

} // namespace

class TestV4l2Webcam : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        const std::string reason = FakeWebcam::unavailableReason();
        if (!reason.empty()) {
            QSKIP(reason.c_str());
        }
        MainWindowFixture::installMachineCameras();
    }

    // YUYV and MJPEG, with or without Huffman tables (which many webcams leave out), are
    // previewed and saved as the camera sends them.
    void previewsAndTakesEachFormat_data() {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QSize>("size");
        QTest::newRow("YUYV") << "mode=YUYV 640x480@30" << QSize(640, 480);
        QTest::newRow("MJPEG") << "mode=MJPG 1280x720@30" << QSize(1280, 720);
        QTest::newRow("MJPEG without Huffman tables")
            << "mode=MJPG 1280x720@30\nhuffman=no" << QSize(1280, 720);
    }
    void previewsAndTakesEachFormat() {
        QFETCH(QString, settings);
        QFETCH(QSize, size);
        FakeWebcam camera;
        QVERIFY2(camera.plug(webcam(settings).toStdString()), camera.error().c_str());
        MainWindowFixture f(MainWindowFixture::MachineCameras{});
        f.click(f.form->Button1);
        QTRY_VERIFY(wholeFrameOf(preview(f.form), Blue));
        f.click(f.form->Button3);
        QCOMPARE(f.catcher->seen, QStringList());
        const QImage saved(f.path("images/static.bmp"));
        QCOMPARE(saved.size(), size);
        QVERIFY(wholeFrameOf(saved, Blue));
        QCOMPARE(f.counters(), QStringLiteral("2/1/0"));
    }

    // A webcam that cuts frames short, sends garbage or sends nothing in a frame: no such frame
    // is shown or saved, every picture taken is a whole frame, and the log says so once, naming
    // the camera, not once per frame.
    void aDamagedFrameIsNeitherShownNorSaved_data() {
        QTest::addColumn<QString>("fault");
        QTest::newRow("every other frame cut short") << "truncate_every=2";
        QTest::newRow("every other frame garbage") << "garbage_every=2";
        QTest::newRow("every other frame empty") << "empty_every=2";
    }
    void aDamagedFrameIsNeitherShownNorSaved() {
        QFETCH(QString, fault);
        FakeWebcam camera;
        QVERIFY2(camera.plug(webcam("modes=mjpeg-only\n" + fault).toStdString()),
                 camera.error().c_str());
        const CaptureLogRecorder log;
        MainWindowFixture f(MainWindowFixture::MachineCameras{});
        f.click(f.form->Button1);
        QTRY_VERIFY(!preview(f.form).isNull());
        for (int picture = 1; picture <= 6; ++picture) {
            for (int look = 0; look < 10; ++look) {
                QVERIFY2(wholeFrameOf(preview(f.form), Blue), qPrintable(QString::number(look)));
                QTest::qWait(30);
            }
            f.click(f.form->Button3);
            QCOMPARE(f.catcher->seen, QStringList());
            QVERIFY2(wholeFrameOf(QImage(f.path("images/static.bmp")), Blue),
                     qPrintable(QString::number(picture)));
        }
        QVERIFY(camera.counters().framesSent > 40);
        const QStringList damaged = CaptureLogRecorder::containing(QStringLiteral("damaged"));
        QCOMPARE(damaged.size(), 1);
        QVERIFY2(damaged.first().contains(Card), qPrintable(damaged.first()));
        QCOMPARE(CaptureLogRecorder::containing(QStringLiteral("warning from")), QStringList());
    }

    // A webcam that another program holds refuses its format or its buffers. Start Cam then
    // says it cannot open the camera, and the buttons go to the started state, as for any
    // failed start; once the camera is free, Stop Cam and Start Cam show it.
    void aBusyWebcamIsReportedAsNotStarted_data() {
        QTest::addColumn<QString>("busy");
        QTest::newRow("busy when its format is set") << "s_fmt";
        QTest::newRow("busy when its buffers are asked for") << "reqbufs";
    }
    void aBusyWebcamIsReportedAsNotStarted() {
        QFETCH(QString, busy);
        FakeWebcam camera;
        QVERIFY2(camera.plug(webcam("busy=" + busy).toStdString()), camera.error().c_str());
        MainWindowFixture f(MainWindowFixture::MachineCameras{});
        f.click(f.form->Button1);
        QCOMPARE(f.catcher->seen, QStringList{Texts::OpenFailed});
        QVERIFY(!f.form->Video1->Enabled());
        QVERIFY(f.form->Button2->isVisible());
        QVERIFY(f.form->Button3->isEnabled());

        QVERIFY(camera.configure("busy=none"));
        f.click(f.form->Button2);
        f.click(f.form->Button1);
        QTRY_VERIFY(wholeFrameOf(preview(f.form), Blue));
        QCOMPARE(f.catcher->seen.size(), 1);
    }

    // A webcam unplugged while it previews: the box says that the camera stopped, Take Picture
    // reports that no picture was taken, and once it is plugged in again Stop Cam and Start Cam
    // show it and Take Picture takes it.
    void anUnpluggedWebcamSaysSoAndComesBack() {
        FakeWebcam camera;
        QVERIFY2(camera.plug(webcam("unplug_after_frames=45").toStdString()),
                 camera.error().c_str());
        MainWindowFixture f(MainWindowFixture::MachineCameras{});
        f.click(f.form->Button1);
        QTRY_VERIFY(wholeFrameOf(preview(f.form), Blue));
        QTRY_COMPARE(MainWindowFixture::previewWindow(f.form)->notice(),
                     Texts::cameraStopped(Card));
        QVERIFY(preview(f.form).isNull());
        QVERIFY(textPixels(MainWindowFixture::previewWindow(f.form)) > 20);
        f.click(f.form->Button3);
        QCOMPARE(f.catcher->seen, QStringList{Texts::NoSnapshot});
        QVERIFY(f.form->Button2->isVisible()); // the buttons change only on clicks

        QVERIFY(!camera.isPlugged());
        QVERIFY2(camera.plug(webcam(QStringLiteral("colour=%1").arg(Orange.name())).toStdString()),
                 camera.error().c_str());
        f.click(f.form->Button2);
        f.click(f.form->Button1);
        QTRY_VERIFY(wholeFrameOf(preview(f.form), Orange));
        f.click(f.form->Button3);
        QCOMPARE(f.catcher->seen.size(), 1);
        QVERIFY(wholeFrameOf(QImage(f.path("images/static.bmp")), Orange));
    }

    // A UVC camera has a second node for metadata, which is no camera; with two cameras the
    // first listed is the one started.
    void twoWebcamsListTheirCaptureNodesAndStartTheFirst() {
        FakeWebcam first(0);
        FakeWebcam metadata(1);
        FakeWebcam second(2);
        QVERIFY2(first.plug(webcam({}).toStdString()), first.error().c_str());
        QVERIFY2(metadata.plug(webcam("node=metadata").toStdString()), metadata.error().c_str());
        QVERIFY2(second.plug(QStringLiteral("card=Integrated Camera\ncolour=%1")
                                 .arg(Orange.name())
                                 .toStdString()),
                 second.error().c_str());
        MainWindowFixture f(MainWindowFixture::MachineCameras{});
        QCOMPARE(*f.form->Video1->GetInstalledDrivers(),
                 QStringList({Card, QStringLiteral("Integrated Camera")}));
        f.click(f.form->Button1);
        QTRY_VERIFY(wholeFrameOf(preview(f.form), Blue));
    }

    // The source dialog shows the webcam's own controls: a change reaches the camera, a control
    // that an automatic mode governs is disabled until that mode is switched off, and a menu
    // lists its items.
    void theSourceDialogDrivesTheWebcamsControls() {
        FakeWebcam camera;
        QVERIFY2(camera.plug(webcam({}).toStdString()), camera.error().c_str());
        MainWindowFixture f(MainWindowFixture::MachineCameras{});
        f.click(f.form->Button1);
        QTRY_VERIFY(wholeFrameOf(preview(f.form), Blue));
        bool answered = false;
        f.catcher.reset();
        ModalAnswerer user([&](QWidget* dialog) {
            answered = true;
            useControls(dialog, camera);
            dialog->close(); // also after a failed check, which only ends useControls
        });
        f.form->YourDeviceconfiguration1->trigger();
        QVERIFY(answered);
        RETURN_IF_FAILED();
        QVERIFY(f.form->Video1->Enabled());
    }
};

VISTREL_TEST_CLASS(TestV4l2Webcam, "realcam_v4l2");

#include "tst_v4l2webcam.moc"
