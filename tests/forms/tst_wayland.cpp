// The program as a native Wayland client, under a real compositor (Weston, headless): the main
// window opens, previews the test camera and takes a picture, and the about window opens and
// closes, with no warning from our code although a Wayland client cannot place its windows.
#include "MainWindowFixture.h"
#include "TestRunner.h"

#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>

class TestWayland : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (QGuiApplication::platformName() != QStringLiteral("wayland")) {
            QSKIP("needs a Wayland compositor (run under tests/support/with-weston)");
        }
        MainWindowFixture::installCamera();
    }

    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void previewsAndTakesAPicture() {
        MainWindowFixture f({solidCamera(Qt::blue)});
        QVERIFY(QTest::qWaitForWindowExposed(f.form));
        f.click(f.form->Button1);
        QVERIFY(f.form->Button2->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(
            nearColour(f.form->Video1->grab().toImage().pixelColor(20, 20), Qt::blue), 10000);
        f.click(f.form->Button3);
        QCOMPARE(f.catcher->seen, QStringList());
        QVERIFY(QFile::exists(f.path(QStringLiteral("images/static.bmp"))));
        QVERIFY(nearColour(MainWindowFixture::centreColour(f.form->Image1), Qt::blue));
        QVERIFY(nearColour(MainWindowFixture::centreColour(f.form->Image2), Qt::blue));
        QCOMPARE(f.counters(), QStringLiteral("2/1/0"));
    }

    void aboutWindowOpensAndCloses() {
        MainWindowFixture f;
        QVERIFY(QTest::qWaitForWindowExposed(f.form));
        bool shown = false;
        QTimer::singleShot(0, f.form, [&shown] {
            shown = QTest::qWaitForWindowExposed(Form2);
            Form2->Close();
        });
        f.form->AboutOrinT1->trigger();
        QVERIFY(shown);
        QVERIFY(!Form2->isVisible());
        // The main window takes input again.
        f.click(f.form->Button1);
        QVERIFY(f.form->Button2->isVisible());
    }
};

VISTREL_TEST_CLASS(TestWayland, "forms_wayland");
#include "tst_wayland.moc"
