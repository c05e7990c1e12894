// The started main window on a real X server (Xvfb): what reaches the screen.
#include "MainWindowFixture.h"
#include "TestRunner.h"

#include <QGuiApplication>
#include <QScreen>

class TestScreenshot : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
            QSKIP("needs an X server (run under xvfb-run)");
        }
        MainWindowFixture::installCamera();
    }

    void startedWindowShowsThePreviewAndTheButtons() {
        MainWindowFixture f({solidCamera(Qt::blue)});
        QVERIFY(QTest::qWaitForWindowExposed(f.form));
        f.click(f.form->Button1);
        f.click(f.form->Button3);
        QScreen* screen = f.form->screen();
        auto at = [&](QWidget* widget, QPoint inside) {
            const QPoint global = widget->mapToGlobal(inside) - screen->geometry().topLeft();
            return global;
        };
        QImage shot;
        QTRY_VERIFY_WITH_TIMEOUT(
            (shot = screen->grabWindow(0).toImage(),
             nearColour(shot.pixelColor(at(f.form->Video1, QPoint(20, 20))), Qt::blue)),
            5000);
        shot.save(QStringLiteral(VISTREL_SCREENSHOT));

        // The large picture and thumbnail 1 show the frame just taken.
        QVERIFY(nearColour(shot.pixelColor(at(f.form->Image1, QPoint(20, 20))), Qt::blue));
        QVERIFY(nearColour(shot.pixelColor(at(f.form->Image2, QPoint(50, 50))), Qt::blue));
        // "Stop Cam" stands in the top-left corner of the window's client area, "Start Cam" is
        // gone; the window is where its layout puts it.
        QCOMPARE(f.form->Button2->mapTo(f.form->centralWidget(), QPoint(0, 0)), QPoint(0, 0));
        QVERIFY(f.form->Button2->isVisible() && !f.form->Button1->isVisible());
        const QColor buttonFace = shot.pixelColor(at(f.form->Button2, QPoint(37, 12)));
        const QColor empty = shot.pixelColor(at(f.form->Image7, QPoint(50, 50)));
        QVERIFY(buttonFace != QColor(Qt::black));
        QVERIFY(!nearColour(empty, Qt::blue));                         // thumbnail 6 is still empty
        QCOMPARE(f.form->frameGeometry().topLeft(), QPoint(117, 132)); // no window manager here
    }
};

VISTREL_TEST_CLASS(TestScreenshot, "forms_screenshot");
#include "tst_screenshot.moc"
