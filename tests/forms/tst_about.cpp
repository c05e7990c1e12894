// The about window on top of a real main window on the test camera: placement, keys, closing,
// modality, timers running behind it, and the built-in pictures as they are stored.
#include "MainWindowFixture.h"
#include "TestRunner.h"
#include "forms/Unit2.h"
#include "shell/ApplicationIdentity.h"

#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QtEndian>
#include <functional>

namespace {

// The program's two windows, as its start-up makes them.
struct AboutFixture : MainWindowFixture {
    AboutFixture() : about(Form2) {}

    // Opens the about window from the Help menu and runs `during` inside its modal loop. The
    // window is closed afterwards if `during` left it open. Returns ShowModal's result.
    int open(const std::function<void()>& during) {
        QTimer::singleShot(0, form, [this, during] {
            during();
            if (about->isVisible()) {
                about->Close();
            }
        });
        form->AboutOrinT1->trigger();
        return about->ModalResult();
    }

    // Clicks through the window system, so that modality applies as it does for the user.
    static void systemClick(QWidget* widget) {
        QWidget* top = widget->window();
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {},
                          widget->mapTo(top, widget->rect().center()));
    }

    TForm2* about;
};

// Counts the quit requests the application receives (the last window closing sends one).
class QuitWatcher : public QObject {
public:
    QuitWatcher() { qApp->installEventFilter(this); }
    ~QuitWatcher() override { qApp->removeEventFilter(this); }
    int quits = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == qApp && event->type() == QEvent::Quit) {
            ++quits;
        }
        return false;
    }
};

QByteArray resource(const QString& name) {
    QFile file(QStringLiteral(":/vistrel/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

quint32 le32(const QByteArray& bytes, int at) {
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

quint16 le16(const QByteArray& bytes, int at) {
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

} // namespace

class TestAbout : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        MainWindowFixture::installCamera();
        ApplicationIdentity::apply();
    }

    void firstShowingThenWhereTheUserLeftIt() {
        AboutFixture f;
        QVERIFY(!f.about->isVisible());
        QRect moved;
        const int result = f.open([&] {
            QCOMPARE(QApplication::activeModalWidget(), f.about);
            QCOMPARE(f.about->frameGeometry(), QRect(242, 225, 486, 296));
            QVERIFY(f.about->windowTitle().isEmpty());
            QTRY_VERIFY(f.about->Button2->hasFocus());
            // The user moves and enlarges it; no control moves or grows.
            QList<QRect> controls;
            for (QWidget* child : f.about->findChildren<QWidget*>()) {
                controls << child->geometry();
            }
            f.about->setGeometry(300, 260, 640, 420);
            moved = f.about->geometry();
            QList<QRect> after;
            for (QWidget* child : f.about->findChildren<QWidget*>()) {
                after << child->geometry();
            }
            QCOMPARE(after, controls);
        });
        RETURN_IF_FAILED();
        QCOMPARE(result, int(TForm2::mrCancel));
        QVERIFY(!f.about->isVisible());
        f.open([&] {
            QCOMPARE(f.about->geometry(), moved);
            QVERIFY(f.about->Button2->hasFocus() || f.about->focusWidget() == f.about->Button2);
        });
        RETURN_IF_FAILED();
    }

    void onlyCloseTakesTheFocusAndTheTextsFit() {
        AboutFixture f;
        QList<QWidget*> focusable;
        for (QWidget* child : f.about->findChildren<QWidget*>()) {
            if (child->focusPolicy() != Qt::NoFocus) {
                focusable << child;
            }
        }
        QCOMPARE(focusable, QList<QWidget*>{f.about->Button2});
        QCOMPARE(f.about->Button2->text(), QStringLiteral("Close"));
        QVERIFY(!f.about->Button2->isDefault());
        QVERIFY(!f.about->Button2->autoDefault());
        QCOMPARE(f.about->Label1->text(), QStringLiteral("Vistrel V2.0 - Designed by Orin T"));
        QCOMPARE(f.about->Label2->text(), QStringLiteral("Tarnwick Studio"));
        QCOMPARE(f.about->Label3->textFormat(), Qt::PlainText);
        for (QLabel* label : {f.about->Label1, f.about->Label2, f.about->Label3}) {
            QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(),
                     qPrintable(label->objectName()));
        }
        // Both windows show the application's icon.
        for (QWidget* window : {static_cast<QWidget*>(f.form), static_cast<QWidget*>(f.about)}) {
            QVERIFY(window->windowIcon().availableSizes().contains(QSize(32, 32)));
        }
        QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("org.tarnwick.Vistrel"));
    }

    void keys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("closes");
        QTest::newRow("Return") << int(Qt::Key_Return) << true;
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << true;
        QTest::newRow("Space") << int(Qt::Key_Space) << true;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << false;
    }

    void keys() {
        QFETCH(int, key);
        QFETCH(bool, closes);
        AboutFixture f;
        bool closedByKey = false;
        f.open([&] {
            QTRY_VERIFY(f.about->Button2->hasFocus());
            QTest::keyClick(f.about->windowHandle(), Qt::Key(key));
            QCoreApplication::processEvents();
            closedByKey = !f.about->isVisible();
        });
        RETURN_IF_FAILED();
        QCOMPARE(closedByKey, closes);
    }

    void closingFromTheTitleBarKeepsTheProgramRunning() {
        AboutFixture f;
        QuitWatcher watcher;
        const int result = f.open([&] {
            QTRY_VERIFY(f.about->isActiveWindow());
            f.about->windowHandle()->close(); // what the title bar, system menu and Alt+F4 do
            QVERIFY(!f.about->isVisible());
        });
        RETURN_IF_FAILED();
        QCOMPARE(result, int(TForm2::mrCancel));
        QCoreApplication::processEvents();
        QCOMPARE(watcher.quits, 0);
        QVERIFY(!f.application->Terminated());
        QVERIFY(f.form->isVisible());
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        // The same window opens again.
        QCOMPARE(f.open([&] { QVERIFY(f.about->isVisible()); }), TForm2::mrCancel);
        RETURN_IF_FAILED();
    }

    void theMainWindowTakesNoInputWhileItIsOpen() {
        AboutFixture f;
        f.open([&] {
            QCOMPARE(QApplication::activeModalWidget(), f.about);
            AboutFixture::systemClick(f.form->Button1);
            QTest::keyClick(f.form->windowHandle(), Qt::Key_H, Qt::AltModifier);
            QCoreApplication::processEvents();
            QVERIFY(f.form->Button1->isVisible()); // the camera did not start
            QVERIFY(!f.form->Button2->isVisible());
            QVERIFY(f.about->isVisible());
        });
        RETURN_IF_FAILED();
        // The same click reaches the main window once the about window has closed.
        AboutFixture::systemClick(f.form->Button1);
        QTRY_VERIFY(f.form->Button2->isVisible());
    }

    void aDelayedCaptureCompletesWhileItIsOpen() {
        AboutFixture f;
        f.click(f.form->Button1);
        QTRY_VERIFY(f.form->Button3->isEnabled());
        f.form->TrackBar1->setValue(1);
        f.click(f.form->Button3);
        QCOMPARE(f.form->Edit4->text(), QStringLiteral("0"));
        f.open([&] {
            QTRY_COMPARE_WITH_TIMEOUT(f.form->Edit4->text(), QStringLiteral("1"), 10000);
            QVERIFY(f.about->isVisible());
        });
        RETURN_IF_FAILED();
        QVERIFY(!f.form->Image1->Empty());
        QVERIFY(f.catcher->seen.isEmpty());
    }

    void thePicturesAsStoredAndShown() {
        // The large picture: 24-bit BI_RGB bitmap, 237 x 214, no palette, rows padded to 4.
        const QByteArray bmp = resource(QStringLiteral("about-scene.bmp"));
        QCOMPARE_GT(bmp.size(), 54);
        QCOMPARE(bmp.left(2), QByteArray("BM"));
        QCOMPARE(le32(bmp, 2), quint32(bmp.size()));
        QCOMPARE(le32(bmp, 10), 54u); // pixels right after the headers: no palette
        QCOMPARE(le32(bmp, 14), 40u); // BITMAPINFOHEADER
        QCOMPARE(qint32(le32(bmp, 18)), 237);
        QCOMPARE(qint32(le32(bmp, 22)), 214);
        QCOMPARE(le16(bmp, 26), quint16(1));
        QCOMPARE(le16(bmp, 28), quint16(24));
        QCOMPARE(le32(bmp, 30), 0u); // BI_RGB
        QCOMPARE(le32(bmp, 46), 0u);
        QCOMPARE(bmp.size(), 54 + 712 * 214);

        // The studio mark: JFIF, baseline (SOF0 only), 8-bit, 100 x 100, Y 2x2, Cb and Cr 1x1.
        const QByteArray jpeg = resource(QStringLiteral("about-studio.jpg"));
        QVERIFY(jpeg.startsWith("\xFF\xD8\xFF\xE0"));
        QCOMPARE(jpeg.mid(6, 5), QByteArray("JFIF\0", 5));
        QByteArray frame;
        QList<int> framesSeen;
        for (int at = 2; at + 4 <= jpeg.size();) {
            QCOMPARE(quint8(jpeg[at]), quint8(0xFF));
            const int marker = quint8(jpeg[at + 1]);
            if (marker == 0xDA) {
                break; // start of scan: the headers are over
            }
            const int length = qFromBigEndian<quint16>(jpeg.constData() + at + 2);
            if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                marker != 0xCC) {
                framesSeen << marker;
                frame = jpeg.mid(at + 4, length - 2);
            }
            at += 2 + length;
        }
        QCOMPARE(framesSeen, QList<int>{0xC0});
        QCOMPARE(frame.size(), 15);
        QCOMPARE(quint8(frame[0]), quint8(8));
        QCOMPARE(qFromBigEndian<quint16>(frame.constData() + 1), quint16(100));
        QCOMPARE(qFromBigEndian<quint16>(frame.constData() + 3), quint16(100));
        QCOMPARE(quint8(frame[5]), quint8(3));
        QCOMPARE(quint8(frame[7]), quint8(0x22));
        QCOMPARE(quint8(frame[10]), quint8(0x11));
        QCOMPARE(quint8(frame[13]), quint8(0x11));

        // The icon: 32 x 32 in at most sixteen colours.
        QImageReader icon(QStringLiteral(":/vistrel/org.tarnwick.Vistrel.png"));
        const QImage iconImage = icon.read();
        QCOMPARE(iconImage.size(), QSize(32, 32));
        QVERIFY(iconImage.colorCount() > 0 && iconImage.colorCount() <= 16);

        // As shown: the large picture fills its box; the mark is drawn at its own size from the
        // box's top-left, leaving the window's background in a 5-pixel strip.
        AboutFixture f;
        QCOMPARE(f.about->Image1->Picture().size(), QSize(237, 214));
        QCOMPARE(f.about->Image1->size(), QSize(237, 214));
        QCOMPARE(f.about->Image2->Picture().size(), QSize(100, 100));
        QCOMPARE(f.about->Image2->size(), QSize(105, 105));
        QVERIFY(!f.about->Image2->Stretch());
        f.open([&] {
            const QImage shown = f.about->Image2->grab().toImage();
            const QImage& mark = f.about->Image2->Picture();
            const QColor background = f.about->palette().color(QPalette::Window);
            QVERIFY(nearColour(shown.pixelColor(50, 50), mark.pixelColor(50, 50)));
            QVERIFY(nearColour(shown.pixelColor(2, 2), mark.pixelColor(2, 2)));
            for (const QPoint& strip : {QPoint(102, 50), QPoint(50, 102), QPoint(103, 103)}) {
                QVERIFY(nearColour(shown.pixelColor(strip), background));
            }
        });
        RETURN_IF_FAILED();
    }
};

VISTREL_TEST_CLASS(TestAbout, "forms_about");
#include "tst_about.moc"
