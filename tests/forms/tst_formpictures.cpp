// Taking pictures through the main window: the capture step and its ring of six, the delayed
// capture, enlarging a thumbnail and saving the large picture as a JPEG file.
#include "Files.h"
#include "MainWindowFixture.h"
#include "TestRunner.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QThread>
#include <QtEndian>

using testcam::TestCamera;

namespace {

// The JPEG file's markers, as far as the saved files are specified.
struct JpegFacts {
    bool jfif101 = false;
    int densityUnit = -1, densityX = 0, densityY = 0;
    bool baseline = false;
    int width = 0, height = 0, components = 0;
    QList<int> sampling;
    QList<int> firstQuantisers; // entry 0 of each quantisation table
    bool adobe = false, restart = false;
};

JpegFacts readMarkers(const QByteArray& data) {
    JpegFacts facts;
    auto u8 = [&](qsizetype at) { return at < data.size() ? int(uchar(data[at])) : 0; };
    auto u16 = [&](qsizetype at) { return (u8(at) << 8) | u8(at + 1); };
    qsizetype at = 2;
    while (at + 4 <= data.size() && u8(at) == 0xFF) {
        const int marker = u8(at + 1);
        const int length = u16(at + 2);
        const qsizetype body = at + 4;
        if (marker == 0xE0 && data.mid(body, 5) == QByteArray("JFIF\0", 5)) {
            facts.jfif101 = u8(body + 5) == 1 && u8(body + 6) == 1;
            facts.densityUnit = u8(body + 7);
            facts.densityX = u16(body + 8);
            facts.densityY = u16(body + 10);
        } else if (marker == 0xEE) {
            facts.adobe = true;
        } else if (marker == 0xDD) {
            facts.restart = true;
        } else if (marker == 0xDB) {
            for (qsizetype t = body; t < at + 2 + length; t += 65) {
                facts.firstQuantisers << u8(t + 1);
            }
        } else if (marker == 0xC0) {
            facts.baseline = true;
            facts.height = u16(body + 1);
            facts.width = u16(body + 3);
            facts.components = u8(body + 5);
            for (int c = 0; c < facts.components; ++c) {
                facts.sampling << u8(body + 6 + c * 3 + 1);
            }
        } else if (marker == 0xDA) {
            break;
        }
        at += 2 + length;
    }
    return facts;
}

// Records the ticks of the main window's two timers in the order they arrive, each with the
// countdown that was showing when it came and the time since the recorder was made.
class TickRecorder : public QObject {
public:
    explicit TickRecorder(TForm1* form) : m_form(form) {
        form->Timer1->installEventFilter(this);
        form->Timer2->installEventFilter(this);
        m_clock.start();
    }
    QStringList ticks;
    qint64 pictureAt = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Timer) {
            const bool picture = watched == m_form->Timer1;
            ticks << QStringLiteral("%1 on %2")
                         .arg(picture ? "picture" : "countdown", m_form->Label4->text());
            if (picture) {
                pictureAt = m_clock.elapsed();
            }
        }
        return false;
    }

private:
    TForm1* m_form;
    QElapsedTimer m_clock;
};

} // namespace

class TestFormPictures : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { MainWindowFixture::installCamera(); }

    void firstPictureFillsSlotOne() {
        MainWindowFixture f;
        f.click(f.form->Button1);
        f.click(f.form->Button3);
        QVERIFY(f.catcher->seen.isEmpty());
        QVERIFY(QFile::exists(f.path("images/static.bmp")));
        QVERIFY(QFile::exists(f.path("images/img1.BMP")));
        QCOMPARE(f.form->Image1->Picture().size(), QSize(640, 480));
        QVERIFY(nearColour(f.centreColour(f.form->Image1), Qt::red));
        QVERIFY(nearColour(f.centreColour(f.form->Image2), Qt::red));
        QVERIFY(f.form->Image3->Empty());
        QCOMPARE(f.counters(), QStringLiteral("2/1/0"));

        f.click(f.form->Button3); // two quick clicks fill two slots
        f.click(f.form->Button3);
        QCOMPARE(f.counters(), QStringLiteral("4/3/0"));
        QVERIFY(!f.form->Image4->Empty());
        QVERIFY(f.form->Image5->Empty());
    }

    void theSeventhPictureReplacesSlotOneOnly() {
        MainWindowFixture f;
        f.click(f.form->Button1);
        const QList<QColor> colours = {Qt::red,  Qt::green,   Qt::blue,     Qt::yellow,
                                       Qt::cyan, Qt::magenta, Qt::darkGreen};
        const QList<TImage*> thumbnails = {f.form->Image2, f.form->Image3, f.form->Image4,
                                           f.form->Image5, f.form->Image6, f.form->Image7};
        for (int i = 0; i < colours.size(); ++i) {
            TestCamera::setColour(0, colours[i]);
            CaptureView* window = MainWindowFixture::previewWindow(f.form);
            QTRY_VERIFY(nearColour(window->grab().toImage().pixelColor(5, 5), colours[i]));
            f.click(f.form->Button3);
            if (i == 5) {
                QCOMPARE(f.counters(), QStringLiteral("1/6/0"));
            }
        }
        QCOMPARE(f.counters(), QStringLiteral("2/7/0"));
        QVERIFY(nearColour(f.centreColour(f.form->Image1), colours[6]));
        QVERIFY(nearColour(f.centreColour(thumbnails[0]), colours[6]));
        for (int slot = 2; slot <= 6; ++slot) {
            QVERIFY(nearColour(f.centreColour(thumbnails[slot - 1]), colours[slot - 1]));
        }
        QVERIFY(f.catcher->seen.isEmpty());
    }

    void missingFolderOrCameraIsReportedAndChangesNothing_data() {
        QTest::addColumn<bool>("withCamera");
        QTest::newRow("no images folder") << true;
        QTest::newRow("no camera") << false;
    }
    void missingFolderOrCameraIsReportedAndChangesNothing() {
        QFETCH(bool, withCamera);
        MainWindowFixture f(withCamera ? QList<testcam::DeviceScript>{solidCamera()}
                                       : QList<testcam::DeviceScript>{});
        if (withCamera) {
            QVERIFY(QDir(f.path("images")).removeRecursively());
        }
        f.click(f.form->Button1);
        f.click(f.form->Button3);
        QCOMPARE(f.catcher->seen, QStringList({Texts::NoSnapshot}));
        QCOMPARE(f.counters(), QStringLiteral("1/0/0"));
        QVERIFY(f.form->Image1->Empty());
        f.click(f.form->Button3); // and again: the program goes on
        QCOMPARE(f.catcher->seen.size(), 2);
    }

    void anOldFileIsNeverShownAsANewPicture() {
        MainWindowFixture f;
        f.click(f.form->Button1);
        f.click(f.form->Button3);
        const QByteArray before = fileContents(f.path("images/static.bmp"));
        TestCamera::unplug(0);
        QTRY_VERIFY(!MainWindowFixture::previewSession(f.form)->isConnected());
        f.click(f.form->Button3);
        QCOMPARE(f.catcher->seen, QStringList({Texts::NoNewPicture}));
        QCOMPARE(f.counters(), QStringLiteral("2/1/0"));
        QCOMPARE(fileContents(f.path("images/static.bmp")), before);
        QVERIFY(!QFile::exists(f.path("images/img2.BMP")));
        QVERIFY(f.form->Image3->Empty());
        QVERIFY(nearColour(f.centreColour(f.form->Image1), Qt::red));
    }

    void trackBarSetsTheDelayAndTheSwitch() {
        MainWindowFixture f;
        f.form->TrackBar1->setValue(3);
        QCOMPARE(f.form->Label1->text(), QStringLiteral("3"));
        QCOMPARE(f.form->RadioGroup1->ItemIndex(), 1);
        QCOMPARE(f.form->Edit2->text(), QStringLiteral("3"));
        f.form->TrackBar1->setValue(0);
        QCOMPARE(f.form->Label1->text(), QStringLiteral("0"));
        QCOMPARE(f.form->RadioGroup1->ItemIndex(), 0);
        QCOMPARE(f.form->Edit2->text(), QStringLiteral("3")); // kept until the next click

        f.form->TrackBar1->setValue(20);
        f.click(f.form->Button1);
        f.click(f.form->Button3);
        QCOMPARE(f.form->Timer1->Interval(), 20000);
        QVERIFY(f.form->Timer1->Enabled());
        QCOMPARE(f.form->Label4->text(), QStringLiteral("20"));
        // In large green digits: the label shows the countdown's green in glyphs about 20 px
        // high, as a 27-pixel font draws them (the row's 8-point text has digits of 8 px).
        const QImage digits = f.form->Label4->grab().toImage();
        int top = digits.height();
        int bottom = -1;
        for (int y = 0; y < digits.height(); ++y) {
            for (int x = 0; x < digits.width(); ++x) {
                if (nearColour(digits.pixelColor(x, y), QColor(0x00, 0x80, 0x00))) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        QVERIFY2(bottom - top + 1 >= 16,
                 qPrintable(QStringLiteral("green rows %1 to %2").arg(top).arg(bottom)));
    }

    // The picture comes with the countdown's "0", for every delay: no earlier than the delay
    // after the click, after the tick that showed "1" and no later than a frame after the one
    // that shows "0". Both timers keep exact time (precise timers never come early and keep
    // their pace), so the deadlines they hold right after the click give the order without
    // waiting for them; the short delays also run to the end.
    void delayedPictureComesWithTheCountdownsZero_data() {
        QTest::addColumn<int>("delay");
        for (int delay : {1, 2, 3, 10, 15, 19, 20}) {
            QTest::addRow("%d s", delay) << delay;
        }
    }
    void delayedPictureComesWithTheCountdownsZero() {
        QFETCH(int, delay);
        constexpr int Frame = 1000 / 15;
        MainWindowFixture f;
        f.click(f.form->Button1);
        f.form->TrackBar1->setValue(delay);
        TickRecorder recorder(f.form);
        QElapsedTimer sinceClick;
        sinceClick.start();
        f.click(f.form->Button3);
        auto* dispatcher = QAbstractEventDispatcher::instance();
        const QList<QAbstractEventDispatcher::TimerInfo> delayTimer =
            dispatcher->registeredTimers(f.form->Timer1);
        const QList<QAbstractEventDispatcher::TimerInfo> countdownTimer =
            dispatcher->registeredTimers(f.form->Timer2);
        QCOMPARE(delayTimer.size(), 1);
        QCOMPARE(countdownTimer.size(), 1);
        // The countdown is read first: time passing between the two reads can then only make
        // the picture look earlier, never later.
        const int firstTickDue = dispatcher->remainingTime(countdownTimer[0].timerId);
        const int pictureDue = dispatcher->remainingTime(delayTimer[0].timerId);
        const qint64 elapsed = sinceClick.elapsed();
        QVERIFY(recorder.ticks.isEmpty());

        QCOMPARE(delayTimer[0].interval, delay * 1000);
        QCOMPARE(countdownTimer[0].interval, 1000);
        QCOMPARE(delayTimer[0].timerType, Qt::PreciseTimer);
        QCOMPARE(countdownTimer[0].timerType, Qt::PreciseTimer);
        // The countdown's tick k is due (k - 1) s after its first one.
        const int zeroDue = firstTickDue + (delay - 1) * 1000;
        QVERIFY2(pictureDue > zeroDue - 1000, qPrintable(QString::number(pictureDue)));
        QVERIFY2(pictureDue <= zeroDue + Frame, qPrintable(QString::number(pictureDue)));
        // Not early, as a coarse timer may be by up to 5 % (a second at 20 s).
        QVERIFY2(pictureDue + elapsed + 1 >= delay * 1000,
                 qPrintable(QStringLiteral("%1 + %2").arg(pictureDue).arg(elapsed)));
        if (delay > 2) {
            return;
        }

        QTRY_VERIFY_WITH_TIMEOUT(!f.form->Label4->isVisible(), 10000);
        QCOMPARE_GE(recorder.pictureAt, delay * 1000 - 1);
        // The countdown shows delay - 1 down to "0", then ends; the picture comes after the
        // tick that showed "1", with the one that shows "0" on either side of it.
        QStringList countdown;
        for (int shown = delay; shown >= 0; --shown) {
            countdown << QStringLiteral("countdown on %1").arg(shown);
        }
        QStringList pictureFirst = countdown;
        pictureFirst.insert(delay - 1, QStringLiteral("picture on 1"));
        QStringList zeroFirst = countdown;
        zeroFirst.insert(delay, QStringLiteral("picture on 0"));
        QVERIFY2(recorder.ticks == pictureFirst || recorder.ticks == zeroFirst,
                 qPrintable(recorder.ticks.join(", ")));
        QCOMPARE(f.counters(), QStringLiteral("2/1/%1").arg(delay));
    }

    void delayedCaptureRunsItsTimeline() {
        MainWindowFixture f;
        f.click(f.form->Button1);
        f.form->TrackBar1->setValue(1);
        f.click(f.form->Button3);
        QElapsedTimer clock;
        clock.start();
        // Armed: the delay shows at once, the track bar waits, no picture yet.
        QVERIFY(f.form->Label4->isVisible());
        QCOMPARE(f.form->Label4->text(), QStringLiteral("1"));
        QVERIFY(!f.form->TrackBar1->isEnabled());
        QVERIFY(f.form->Timer1->Enabled() && f.form->Timer2->Enabled());
        QCOMPARE(f.form->Timer1->Interval(), 1000);
        QCOMPARE(f.counters(), QStringLiteral("1/0/1"));
        f.click(f.form->Button3); // a click during the countdown is ignored
        QCOMPARE(f.counters(), QStringLiteral("1/0/1"));

        QTRY_COMPARE_WITH_TIMEOUT(f.form->Edit4->text(), QStringLiteral("1"), 10000);
        QCOMPARE_GE(clock.elapsed(), 900);
        QVERIFY(!f.form->Timer1->Enabled());
        QCOMPARE(f.form->Label4->text(), QStringLiteral("0"));
        QVERIFY(!f.form->TrackBar1->isEnabled());

        QTRY_VERIFY_WITH_TIMEOUT(!f.form->Label4->isVisible(), 10000);
        QVERIFY(f.form->TrackBar1->isEnabled());
        QCOMPARE(f.form->Label4->text(), QStringLiteral("1"));
        QCOMPARE(f.counters(), QStringLiteral("2/1/1"));
        // Exactly one picture: neither timer is left counting.
        QVERIFY(!f.form->Timer1->Running() && !f.form->Timer2->Running());
        QVERIFY(f.catcher->seen.isEmpty());
    }

    // A window held up for more than a second (a camera slow to start after "Start Cam", say)
    // loses countdown ticks, while the picture keeps its time. The countdown must not fall
    // behind: the picture still comes once it has shown "1", not while it says seconds are left.
    void aHeldUpWindowKeepsTheCountdownWithThePicture() {
        MainWindowFixture f;
        f.click(f.form->Button1);
        f.form->TrackBar1->setValue(3);
        TickRecorder recorder(f.form);
        QTimer::singleShot(300, f.form, [] { QThread::msleep(2000); });
        f.click(f.form->Button3);
        QTRY_VERIFY_WITH_TIMEOUT(!f.form->Label4->isVisible(), 15000);
        QCOMPARE_GE(recorder.pictureAt, 3000 - 1);
        qsizetype picture = 0;
        while (picture < recorder.ticks.size() && !recorder.ticks[picture].startsWith("picture")) {
            ++picture;
        }
        QVERIFY2(picture < recorder.ticks.size(), qPrintable(recorder.ticks.join(", ")));
        QVERIFY2(recorder.ticks[picture] == QStringLiteral("picture on 1") ||
                     recorder.ticks[picture] == QStringLiteral("picture on 0"),
                 qPrintable(recorder.ticks.join(", ")));
        // After the picture the countdown shows "0" at most once more, then ends.
        QVERIFY2(recorder.ticks.size() - picture - 1 <= 2, qPrintable(recorder.ticks.join(", ")));
        QCOMPARE(f.counters(), QStringLiteral("2/1/3"));
        QVERIFY(f.form->TrackBar1->isEnabled());
        QVERIFY(f.catcher->seen.isEmpty());
    }

    void stopCamDuringACountdownReportsOnceAndEnds() {
        MainWindowFixture f;
        f.click(f.form->Button1);
        f.click(f.form->Button3); // an earlier picture leaves static.bmp behind
        f.form->TrackBar1->setValue(1);
        f.click(f.form->Button3);
        f.click(f.form->Button2);
        QTRY_COMPARE_WITH_TIMEOUT(f.catcher->seen, QStringList({Texts::NoNewPicture}), 10000);
        QVERIFY(!f.form->Timer1->Enabled());
        QTRY_VERIFY_WITH_TIMEOUT(!f.form->Label4->isVisible(), 10000);
        // Reported once: neither timer is left counting, so no second attempt can come.
        QVERIFY(!f.form->Timer1->Running() && !f.form->Timer2->Running());
        QCOMPARE(f.catcher->seen.size(), 1);
        QCOMPARE(f.counters(), QStringLiteral("2/1/1"));
    }

    void thumbnailsAnswerOnceTheirSlotIsFilled() {
        MainWindowFixture f;
        f.click(f.form->Image2);
        QVERIFY(f.form->Image1->Empty());
        f.click(f.form->Button1);
        f.click(f.form->Button3); // slot 1: red
        // A ring file of an earlier run must not answer for slot 2.
        QVERIFY(QFile::copy(f.path("images/img1.BMP"), f.path("images/img2.BMP")));
        TestCamera::setColour(0, Qt::blue);
        f.click(f.form->Image3);
        QVERIFY(nearColour(f.centreColour(f.form->Image1), Qt::red));
        QVERIFY(f.catcher->seen.isEmpty());

        CaptureView* window = MainWindowFixture::previewWindow(f.form);
        QTRY_VERIFY(nearColour(window->grab().toImage().pixelColor(5, 5), Qt::blue));
        f.click(f.form->Button3); // slot 2: blue
        QVERIFY(nearColour(f.centreColour(f.form->Image1), Qt::blue));
        f.click(f.form->Image2);
        QVERIFY(nearColour(f.centreColour(f.form->Image1), Qt::red));
        QVERIFY(nearColour(f.centreColour(f.form->Image2), Qt::red)); // the thumbnail stays
    }

    void savingWritesTheShownPictureAsJpeg() {
        MainWindowFixture f;
        f.click(f.form->Image1); // nothing to save yet: no dialog
        QVERIFY(f.catcher->seen.isEmpty());

        f.click(f.form->Button1);
        CaptureView* window = MainWindowFixture::previewWindow(f.form);
        const QList<QColor> colours = {Qt::red,    Qt::green, Qt::blue,
                                       Qt::yellow, Qt::cyan,  Qt::magenta};
        for (const QColor& colour : colours) {
            TestCamera::setColour(0, colour);
            QTRY_VERIFY(nearColour(window->grab().toImage().pixelColor(5, 5), colour));
            f.click(f.form->Button3);
        }
        QCOMPARE(f.form->Edit3->text(), QStringLiteral("1")); // right after the sixth

        // Cancel writes nothing.
        f.click(f.form->Image1);
        QCOMPARE(f.catcher->seen, QStringList({"file dialog"}));
        QVERIFY(QDir(f.path(".")).entryList({"*.jpg", "*.png"}, QDir::Files).isEmpty());

        // After enlarging thumbnail 2 the save holds slot 2, whatever the extension.
        f.click(f.form->Image3);
        const QString first = f.path("shot.png");
        f.catcher->saveAs = first;
        f.click(f.form->Image1);
        const QByteArray jpeg = fileContents(first);
        QCOMPARE(jpeg.left(2), QByteArray("\xFF\xD8"));
        const QImage decoded = QImage::fromData(jpeg, "JPEG");
        QCOMPARE(decoded.size(), QSize(640, 480)); // the picture's size, not the box's
        QVERIFY(nearColour(decoded.pixelColor(320, 240), Qt::green));

        const JpegFacts facts = readMarkers(jpeg);
        QVERIFY(facts.jfif101);
        QCOMPARE(facts.densityUnit, 0);
        QCOMPARE(facts.densityX, 1);
        QCOMPARE(facts.densityY, 1);
        QVERIFY(facts.baseline);
        QCOMPARE(facts.components, 3);
        QCOMPARE(facts.sampling, QList<int>({0x22, 0x11, 0x11}));
        QCOMPARE(facts.firstQuantisers, QList<int>({3, 3})); // quality 90 of the standard tables
        QVERIFY(!facts.adobe && !facts.restart);

        // The next dialog offers the same path; choosing it again replaces the file unasked.
        f.click(f.form->Image4);
        f.click(f.form->Image1);
        QCOMPARE(f.catcher->offered.last(), first);
        QVERIFY(
            nearColour(QImage::fromData(fileContents(first), "JPEG").pixelColor(5, 5), Qt::blue));
        QCOMPARE(f.catcher->seen.count("file dialog"), 3);
        QCOMPARE(f.catcher->seen.size(), 3);
    }
};

VISTREL_TEST_CLASS(TestFormPictures, "forms_pictures");
#include "tst_formpictures.moc"
