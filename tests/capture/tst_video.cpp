// The capture control against a scripted capture backend: what it sends, in which order, and
// what it makes of the answers.
#include "Checks.h"
#include "ModalAnswerer.h"
#include "ScriptedBackend.h"
#include "TestRunner.h"
#include "Texts.h"
#include "capture/control/Video.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>

namespace {

// Log entry a fresh control produces on its first start: the window is made at the control's
// initial 160x120 and is the first one of this backend, so it is numbered w1. It fits only while
// nothing has resized the control.
const QString Create160 = QStringLiteral("create(\"\", 50000000, 0,0 160x120, parent, 0) -> w1");

// Remembers what the last frame delivered. The pointer is stored and the pixels are not copied, so
// a test can compare addresses, but only while its own pixel array is still alive.
struct FrameSink {
    LPBYTE buffer = nullptr;
    DWORD size = 0;
    void onFrame(LPBYTE b, DWORD n) {
        buffer = b;
        size = n;
    }
};

} // namespace

// Each test drives a real TVideo and compares the backend's log of window messages with an exact
// expected list, so an extra, missing or reordered message fails it. The control is never handed
// the backend, so one has to exist before a TVideo is constructed and until it is destroyed. Tests
// change the backend's fields to script refusals, and clear the log to look at a single step.
class TestVideo : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before every test function and every data row, so the log, the scripted
    // answers and the window numbering start afresh each time.
    void init() {
        m_backend = std::make_unique<ScriptedBackend>();
        m_backend->drivers = {"Camera A", "Camera B"};
    }
    // By now the test's local TVideo is gone, so the messages its destructor sends have still
    // reached a backend.
    void cleanup() { m_backend.reset(); }

    void startsPreviewInOrderAndTakesImageSize() {
        TVideo video;
        video.SetEnable(true);
        // The order is part of the check. The 66 comes from the default rate: 1000 / 15 truncated
        // to whole milliseconds.
        QCOMPARE(m_backend->log,
                 QStringList({Create160, "w1 DRIVER_CONNECT 0", "w1 SET_PREVIEWRATE 66",
                              "w1 SET_PREVIEW 1", "w1 SET_CALLBACK_FRAME", "w1 GET_STATUS"}));
        QVERIFY(video.Enabled());
        // The control started at 160x120; it takes this size from the GET_STATUS answer, which is
        // why that message comes last.
        QCOMPARE(video.size(), QSize(640, 480));
        QCOMPARE(video.GetVideoWidth(), 640);

        m_backend->log.clear();
        video.SetEnable(true); // already on: nothing
        video.SetEnable(false);
        video.SetEnable(false); // already off: nothing
        // One entry covers three calls. It also shows that stopping disconnects the driver but
        // keeps the window, as no destroy is logged.
        QCOMPARE(m_backend->log, QStringList({"w1 DRIVER_DISCONNECT"}));
        QVERIFY(!video.Enabled());
    }

    // The rate is limited to 1..30 frames per second and sent as 1000 / rate with the fraction
    // dropped: 31 becomes 30 and 33 ms, 7 gives 142 ms.
    void frameRateIsClampedAndSentOnlyWithAWindow_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("milliseconds");
        QTest::newRow("zero") << 0 << 1 << 1000;
        QTest::newRow("negative") << -5 << 1 << 1000;
        QTest::newRow("31") << 31 << 30 << 33;
        QTest::newRow("1000") << 1000 << 30 << 33;
        QTest::newRow("15") << 15 << 15 << 66;
        QTest::newRow("7") << 7 << 7 << 142;
    }
    void frameRateIsClampedAndSentOnlyWithAWindow() {
        QFETCH(int, value);
        QFETCH(int, stored);
        QFETCH(int, milliseconds);
        TVideo video;
        video.SetFrameRate(value);
        QCOMPARE(video.FrameRate(), stored);
        QVERIFY(m_backend->log.isEmpty());

        video.SetEnable(true);
        QVERIFY(m_backend->log.contains(QStringLiteral("w1 SET_PREVIEWRATE %1").arg(milliseconds)));
        // Cleared before the stop, so the last entry below can only come from the SetFrameRate
        // call. That call repeats the rate already stored, so an unchanged rate is sent as well.
        m_backend->log.clear();
        video.SetEnable(false); // the rate is sent to a disconnected window too
        video.SetFrameRate(value);
        QCOMPARE(m_backend->log.last(), QStringLiteral("w1 SET_PREVIEWRATE %1").arg(milliseconds));
    }

    // With the two drivers from init the valid indexes are 0 and 1.
    void driverIndexIsClamped_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("expected");
        QTest::newRow("above") << 5 << 1;
        QTest::newRow("below") << -3 << 0;
        QTest::newRow("valid") << 1 << 1;
    }
    void driverIndexIsClamped() {
        QFETCH(int, value);
        QFETCH(int, expected);
        TVideo video;
        video.SetDriverIndex(value);
        QCOMPARE(video.DrvIndex(), expected);
        QVERIFY(m_backend->log.isEmpty()); // not running: nothing sent
    }

    void newDriverIndexRestartsRunningPreviewSameIndexDoesNot() {
        TVideo video;
        video.SetEnable(true);
        m_backend->log.clear();
        // The first start connected to driver 0, so this is the index already in use.
        video.SetDriverIndex(0);
        QVERIFY(m_backend->log.isEmpty());

        video.SetDriverIndex(1);
        // The new window is created at 640x480, because the control took the image size during the
        // first start; Create160 would not match here.
        QCOMPARE(m_backend->log.mid(0, 4),
                 QStringList({"w1 DRIVER_DISCONNECT", "destroy w1",
                              "create(\"\", 50000000, 0,0 640x480, parent, 0) -> w2",
                              "w2 DRIVER_CONNECT 1"}));
        QVERIFY(video.Enabled());
        QCOMPARE(m_backend->live.size(), size_t(1)); // the replaced window does not linger
    }

    void noDriversMeansNothingHappens() {
        m_backend->drivers.clear();
        ModalAnswerer catcher;
        TVideo video;
        // The list holds a placeholder line although the count is 0, so its size cannot stand in
        // for the number of drivers.
        QCOMPARE(*video.GetInstalledDrivers(),
                 QStringList({"[ no video capture device drivers installed ]"}));
        QCOMPARE(video.DrvCount(), 0);
        QCOMPARE(video.DrvIndex(), -1);
        video.SetEnable(true);
        video.SetDriverIndex(3);
        // A message box would have been shown, and answered, inside the calls above.
        QVERIFY(!video.Enabled());
        // With no drivers there is no range to clamp into, so 3 leaves the index at -1 and does
        // not turn into 0.
        QCOMPARE(video.DrvIndex(), -1);
        QVERIFY(m_backend->log.isEmpty());
        QVERIFY(catcher.seen.isEmpty());
    }

    void atMostTenDriversAreListed() {
        m_backend->drivers.clear();
        // Eleven names, Camera 0 to Camera 10, so exactly one exceeds the limit and the last one
        // kept is Camera 9.
        for (int i = 0; i < 11; ++i) {
            m_backend->drivers << QStringLiteral("Camera %1").arg(i);
        }
        TVideo video;
        QCOMPARE(video.DrvCount(), 10);
        QCOMPARE(video.GetInstalledDrivers()->size(), 10);
        QCOMPARE(video.GetInstalledDrivers()->last(), QStringLiteral("Camera 9"));
    }

    // Each row lets one step fail, and its list ends where the start gives up. Only a refused
    // preview is followed by a disconnect, since only there had the driver been connected.
    void failedStartsShowOneMessage_data() {
        QTest::addColumn<bool>("createFails");
        QTest::addColumn<int>("connect");
        QTest::addColumn<int>("preview");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("no window")
            << true << 1 << 1
            << QStringList({"create(\"\", 50000000, 0,0 160x120, parent, 0) -> null"});
        QTest::newRow("connect refused")
            << false << 0 << 1 << QStringList({Create160, "w1 DRIVER_CONNECT 0"});
        QTest::newRow("preview refused")
            << false << 1 << 0
            << QStringList({Create160, "w1 DRIVER_CONNECT 0", "w1 SET_PREVIEWRATE 66",
                            "w1 SET_PREVIEW 1", "w1 DRIVER_DISCONNECT"});
    }
    void failedStartsShowOneMessage() {
        QFETCH(bool, createFails);
        QFETCH(int, connect);
        QFETCH(int, preview);
        QFETCH(QStringList, sent);
        m_backend->createFails = createFails;
        m_backend->connectResult = connect;
        m_backend->previewResult = preview;
        // Has to exist before SetEnable: the message is modal, and the call returns only after it
        // has been answered.
        ModalAnswerer catcher;
        TVideo video;
        video.SetEnable(true);
        QCOMPARE(m_backend->log, sent);
        QCOMPARE(catcher.seen, QStringList({Texts::OpenFailed}));
        QVERIFY(!video.Enabled());
        // The status is never asked for in a failed start, so the control keeps its initial size.
        QCOMPARE(video.size(), QSize(160, 120));

        // A later start tries again with a new window.
        m_backend->createFails = false;
        m_backend->connectResult = 1;
        m_backend->previewResult = 1;
        m_backend->log.clear();
        video.SetEnable(true);
        QVERIFY(video.Enabled());
        // A window is created again even in the rows where the failed start had already made one.
        QCOMPARE(m_backend->log.filter("create(").size(), 1);
        QCOMPARE(catcher.seen.size(), 1);
    }

    void overlayFallsBackToPreview() {
        TVideo video;
        video.SetUseOverlay(true); // stopped: only stored
        QVERIFY(m_backend->log.isEmpty());
        QVERIFY(video.UseOverlay());
        video.SetEnable(true);
        // Skips the create entry. The capabilities are asked for after connecting; without overlay
        // support the normal preview messages follow and the stored wish is reset to false.
        QCOMPARE(m_backend->log.mid(1, 4),
                 QStringList({"w1 DRIVER_CONNECT 0", "w1 DRIVER_GET_CAPS", "w1 SET_PREVIEWRATE 66",
                              "w1 SET_PREVIEW 1"}));
        QVERIFY(!video.UseOverlay());
        QVERIFY(video.Enabled());
    }

    void overlayRunsInsteadOfPreviewWhenOffered() {
        m_backend->hasOverlay = true;
        TVideo video;
        video.SetUseOverlay(true);
        video.SetEnable(true);
        // Neither the preview rate nor the preview itself is sent, while the frame callback and
        // the size query stay as in a normal start.
        QCOMPARE(m_backend->log.mid(1),
                 QStringList({"w1 DRIVER_CONNECT 0", "w1 DRIVER_GET_CAPS", "w1 SET_OVERLAY 1",
                              "w1 SET_CALLBACK_FRAME", "w1 GET_STATUS"}));
        QVERIFY(video.UseOverlay());
    }

    void frameHandlerIsOneSlotForAllInstances() {
        FrameSink sink;
        TVideo first;
        first.SetOnFrame(TVideoFrameEvent::Of<FrameSink, &FrameSink::onFrame>(&sink));
        first.SetEnable(true);
        // The control registered this callback during the start. The test calls it directly, in
        // place of the capture window.
        QVERIFY(m_backend->frameCallback != 0);

        unsigned char pixels[8] = {};
        VIDEOHDR header{};
        header.lpData = pixels;
        header.dwBufferLength = sizeof pixels;
        // Differs from the buffer length of 8, so the size check below can tell which field was
        // passed on.
        header.dwBytesUsed = 4;
        auto callback = reinterpret_cast<CAPVIDEOCALLBACK>(m_backend->frameCallback);
        QCOMPARE(callback(HWND{1}, &header), LRESULT(1));
        QCOMPARE(sink.buffer, pixels);
        QCOMPARE(sink.size, DWORD(sizeof pixels)); // the buffer's length, not the bytes used

        // Constructing another control empties the shared slot, so the first one loses its handler
        // too.
        TVideo second;
        QVERIFY(!first.GetOnFrame().IsSet());
        QVERIFY(!second.GetOnFrame().IsSet());
        // Wipes the earlier frame, so a null buffer afterwards proves that nothing was delivered.
        // The callback still returns 1 without a handler.
        sink = {};
        QCOMPARE(callback(HWND{1}, &header), LRESULT(1));
        QVERIFY(sink.buffer == nullptr);
    }

    void nothingIsSentBeforeTheFirstStart() {
        TVideo video;
        video.SaveFrameToFile("images//static.bmp");
        video.ExecuteSourceDlg();
        video.ExecuteFormatDlg();
        video.ExecuteDisplayDlg();
        QVERIFY(!video.hasVideoSourceDlg());
        QVERIFY(!video.hasVideoFormatDlg());
        QVERIFY(m_backend->log.isEmpty());
    }

    void dialogsAndSaveGoToTheWindow() {
        TVideo video;
        video.SetEnable(true);
        m_backend->log.clear();
        QVERIFY(video.hasVideoSourceDlg());
        m_backend->hasSourceDialog = false;
        QVERIFY(!video.hasVideoSourceDlg());
        // When the capability query itself goes unanswered, the control reports that there is no
        // dialog.
        m_backend->capsAnswered = false;
        QVERIFY(!video.hasVideoFormatDlg());
        video.SaveFrameToFile("images//img1.BMP");
        video.ExecuteSourceDlg();
        // The first three entries belong to the three capability questions above. The source
        // dialog is still sent although the backend now denies having one: opening it does not
        // depend on that answer.
        QCOMPARE(m_backend->log.mid(3),
                 QStringList({"w1 FILE_SAVEDIB \"images//img1.BMP\"", "w1 DLG_VIDEOSOURCE"}));
    }

    // The source dialog answers zero when the camera would not open in the mode picked there.
    // The control reports it like a failed start; the capture window may have gone back to the
    // previous mode (its status still answers), or the preview is off, and Enabled says so
    // before the message shows.
    void aRefusedModeFromTheSourceDialogIsReported_data() {
        // An answered first status is followed by a second one; an unanswered one is followed by a
        // disconnect, which leaves the control disabled.
        QTest::addColumn<bool>("previousModeRuns");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("previous mode runs again")
            << true << QStringList({"w1 DLG_VIDEOSOURCE", "w1 GET_STATUS", "w1 GET_STATUS"});
        QTest::newRow("camera lost")
            << false
            << QStringList({"w1 DLG_VIDEOSOURCE", "w1 GET_STATUS", "w1 DRIVER_DISCONNECT"});
    }
    void aRefusedModeFromTheSourceDialogIsReported() {
        QFETCH(bool, previousModeRuns);
        QFETCH(QStringList, sent);
        TVideo video;
        video.SetEnable(true);
        QStringList shown;
        QList<bool> enabledWhileShown;
        // Runs while ExecuteSourceDlg is still waiting on the box, so Enabled is read at the
        // moment the user would see the message. The click closes the box and lets that call
        // return.
        ModalAnswerer answerer([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            QVERIFY(box != nullptr);
            shown << box->text();
            enabledWhileShown << video.Enabled();
            box->buttons().constFirst()->click();
        });
        m_backend->log.clear();
        video.ExecuteSourceDlg(); // a mode the camera opens: nothing to report
        QCOMPARE(m_backend->log, QStringList({"w1 DLG_VIDEOSOURCE"}));

        m_backend->log.clear();
        m_backend->sourceDialogResult = 0;
        m_backend->statusAnswered = previousModeRuns;
        video.ExecuteSourceDlg();
        // A failed QVERIFY inside the lambda leaves only the lambda, so the test has to stop
        // itself here.
        RETURN_IF_FAILED();
        QCOMPARE(m_backend->log, sent);
        QCOMPARE(shown, QStringList({"Error: Unable to open video stream."}));
        QCOMPARE(enabledWhileShown, QList<bool>{previousModeRuns});
        QCOMPARE(video.Enabled(), previousModeRuns);
    }

    void formatDialogResizesOnlyWhenConfirmed() {
        TVideo video;
        video.SetEnable(true);
        // Changed before the cancelled dialog, so a size query made despite the cancel would show
        // up as 320x240 in the first check.
        m_backend->imageSize = QSize(320, 240);
        m_backend->formatDialogResult = 0;
        video.ExecuteFormatDlg();
        QCOMPARE(video.size(), QSize(640, 480));
        m_backend->formatDialogResult = 1;
        video.ExecuteFormatDlg();
        QCOMPARE(video.size(), QSize(320, 240));
    }

    void autoSizeOffKeepsTheControlsSize() {
        TVideo video;
        video.SetAutoSize(false);
        video.resize(289, 289);
        video.SetEnable(true);
        QCOMPARE(video.size(), QSize(289, 289));
        // With auto size off the image size is not even asked for.
        QVERIFY(!m_backend->log.contains("w1 GET_STATUS"));
    }

    void destructionDisconnectsAndDestroysTheWindow() {
        {
            TVideo video;
            video.SetEnable(true);
            m_backend->log.clear();
        }
        // The inner scope ends the control's life before the log is read. Disconnecting comes
        // first, while the window still exists to receive the message.
        QCOMPARE(m_backend->log, QStringList({"w1 DRIVER_DISCONNECT", "destroy w1"}));
        QVERIFY(m_backend->live.empty());
    }

private:
    std::unique_ptr<ScriptedBackend> m_backend;
};

VISTREL_TEST_CLASS(TestVideo, "capture_control");
#include "tst_video.moc"
