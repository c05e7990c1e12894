// The two windows under a real window manager (Openbox on Xvfb, which tests/support/
// with-window-manager starts), which frames them with a title bar and borders: each window's
// outer rectangle, frame included, is where and as large as its layout says, as the X server
// holds it, and the controls keep clear of the window's edges.
#include "MainWindowFixture.h"
#include "TestRunner.h"
#include "X11Display.h"

#include <QGuiApplication>
#include <QWindow>

namespace {

// The outer rectangle of `window` once the window manager has framed it and it has been
// fitted to the frame: the frame's rectangle on the X server. None while the window has no
// frame: a frame of no width is none.
QRect framedOuterRect(X11Display& display, QWidget* window, const QRect& expected) {
    QRect outer;
    const auto framed = [window] { return !window->windowHandle()->frameMargins().isNull(); };
    const bool fitted = QTest::qWaitFor(
        [&] {
            outer = display.outerRect(xcb_window_t(window->winId()));
            return framed() && outer == expected;
        },
        10000);
    return fitted || framed() ? outer : QRect();
}

} // namespace

class TestWindowManager : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
            QSKIP("needs an X server with a window manager (run under "
                  "tests/support/with-window-manager)");
        }
        QVERIFY(m_display.isOpen());
        MainWindowFixture::installCamera();
    }

    // The main window's frame is 884 x 491 at 117, 132; the panel at the right and the group
    // box at the bottom, which reach the inside's right and bottom edges of the stored layout,
    // keep clear of the window's edges.
    void mainWindowHasItsOuterSize() {
        MainWindowFixture f;
        QVERIFY(QTest::qWaitForWindowExposed(f.form));
        const QRect outer(117, 132, 884, 491);
        QCOMPARE(framedOuterRect(m_display, f.form, outer), outer);
        QTRY_COMPARE(f.form->frameGeometry(), outer);
        const QWidget* inside = f.form->centralWidget();
        const auto* panel = inside->findChild<QWidget*>(QStringLiteral("Panel3"));
        QVERIFY(panel != nullptr);
        QVERIFY(panel->geometry().right() < inside->width() - 1);
        QVERIFY(panel->geometry().bottom() < inside->height() - 1);
        QVERIFY(f.form->GroupBox1->geometry().bottom() < inside->height() - 1);

        // Fitted once: from then on the window is where the user puts it. The move starts from
        // the size the window has on the server: Qt may still be reading the window manager's
        // earlier reports of it.
        const QMargins frame = f.form->windowHandle()->frameMargins();
        QTRY_COMPARE(f.form->size(), outer.size().shrunkBy(frame));
        f.form->move(200, 150);
        QTRY_COMPARE(m_display.outerRect(xcb_window_t(f.form->winId())), QRect(200, 150, 884, 491));
    }

    void aboutWindowHasItsOuterSize() {
        MainWindowFixture f;
        QVERIFY(QTest::qWaitForWindowExposed(f.form));
        QRect outer;
        QTimer::singleShot(0, f.form, [&] {
            if (QTest::qWaitForWindowExposed(Form2)) {
                outer = framedOuterRect(m_display, Form2, QRect(242, 225, 486, 296));
            }
            Form2->Close();
        });
        f.form->AboutOrinT1->trigger(); // returns once the about window has closed
        QCOMPARE(outer, QRect(242, 225, 486, 296));
    }

private:
    X11Display m_display;
};

VISTREL_TEST_CLASS(TestWindowManager, "forms_window_manager");
#include "tst_windowmanager.moc"
