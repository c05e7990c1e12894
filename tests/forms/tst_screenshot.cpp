// The started main window on a real X server (Xvfb): what reaches the screen.
#include "MainWindowFixture.h"
#include "TestRunner.h"
#include "X11Display.h"

#include <QGuiApplication>
#include <QScreen>
#include <optional>
#include <xcb/xcb.h>

namespace {

// A text property of a top-level window as the X server holds it; none when the window lacks it.
std::optional<QByteArray> windowProperty(QWidget* window, const char* name) {
    X11Display display;
    return display.property(xcb_window_t(window->winId()), name);
}

} // namespace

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
        // The live picture, and the large picture showing the frame just taken.
        QTRY_VERIFY_WITH_TIMEOUT(
            (shot = screen->grabWindow(0).toImage(),
             nearColour(shot.pixelColor(at(f.form->Video1, QPoint(20, 20))), Qt::blue) &&
                 nearColour(shot.pixelColor(at(f.form->Image1, QPoint(20, 20))), Qt::blue)),
            5000);
        shot.save(QStringLiteral(VISTREL_SCREENSHOT));

        // Thumbnail 1 shows the frame just taken too.
        QVERIFY(nearColour(shot.pixelColor(at(f.form->Image2, QPoint(50, 50))), Qt::blue));
        // "Stop Cam" stands in the top-left corner of the window's client area, "Start Cam" is
        // gone; the window is where its layout puts it.
        QCOMPARE(f.form->Button2->mapTo(f.form->centralWidget(), QPoint(0, 0)), QPoint(0, 0));
        QVERIFY(f.form->Button2->isVisible() && !f.form->Button1->isVisible());
        const QColor buttonFace = shot.pixelColor(at(f.form->Button2, QPoint(37, 12)));
        const QColor empty = shot.pixelColor(at(f.form->Image7, QPoint(50, 50)));
        QCOMPARE_NE(buttonFace, QColor(Qt::black));
        QVERIFY(!nearColour(empty, Qt::blue));                         // thumbnail 6 is still empty
        QCOMPARE(f.form->frameGeometry().topLeft(), QPoint(117, 132)); // no window manager here
    }

    // What a window manager would show in the title bars: the main window's caption as it
    // stands, and nothing for the about window, which has no caption.
    void captionsReachTheWindowSystem() {
        MainWindowFixture f;
        QVERIFY(QTest::qWaitForWindowExposed(f.form));
        const QByteArray mainCaption = "Vistrel" + QByteArray(44, ' ');
        QCOMPARE(windowProperty(f.form, "_NET_WM_NAME").value_or("(none)"), mainCaption);
        QCOMPARE(windowProperty(f.form, "WM_NAME").value_or("(none)"), mainCaption);

        QList<std::optional<QByteArray>> aboutNames;
        QTimer::singleShot(0, f.form, [&] {
            QVERIFY(QTest::qWaitForWindowExposed(Form2));
            aboutNames = {windowProperty(Form2, "_NET_WM_NAME"), windowProperty(Form2, "WM_NAME")};
            Form2->Close();
        });
        f.form->AboutOrinT1->trigger(); // returns once the about window has closed
        RETURN_IF_FAILED();
        QCOMPARE(aboutNames.size(), 2);
        for (const std::optional<QByteArray>& name : aboutNames) {
            QCOMPARE(name.value_or("(none)"), QByteArray());
        }
    }
};

VISTREL_TEST_CLASS(TestScreenshot, "forms_screenshot");
#include "tst_screenshot.moc"
