// The main window's layout and camera commands, with real widgets on the test camera.
#include "MainWindowFixture.h"
#include "TestRunner.h"
#include "Watchdog.h"

#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>

using testcam::DeviceScript;
using testcam::Fault;

namespace {

QColor previewColour(TForm1* form) {
    CaptureView* window = MainWindowFixture::previewWindow(form);
    if (window == nullptr) {
        return {};
    }
    return window->grab().toImage().pixelColor(10, 10);
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { MainWindowFixture::installCamera(); }

    void startsInTheStoppedState() {
        MainWindowFixture f;
        TForm1* form = f.form;
        QCOMPARE(form->windowTitle(), QStringLiteral("Vistrel") + QString(44, ' '));
        QCOMPARE(form->pos(), QPoint(117, 132));
        QCOMPARE_GE(form->centralWidget()->width(), 865);
        QCOMPARE_GE(form->centralWidget()->height(), 425);
        QVERIFY(form->Button1->isVisible());
        QVERIFY(!form->Button2->isVisible());
        QCOMPARE(form->Button1->geometry(), form->Button2->geometry());
        QCOMPARE(form->Button1->pos(), QPoint(0, 0));
        QVERIFY(!form->Button3->isEnabled());
        QCOMPARE(form->TrackBar1->value(), 0);
        QCOMPARE(form->Label1->text(), QStringLiteral("0"));
        QVERIFY(form->Label4->text().isEmpty());
        QCOMPARE(form->RadioGroup1->ItemIndex(), 0);
        QCOMPARE(f.counters(), QStringLiteral("1/0/0"));
        for (QWidget* hidden :
             {static_cast<QWidget*>(form->RadioGroup1), static_cast<QWidget*>(form->Edit2),
              static_cast<QWidget*>(form->Edit3), static_cast<QWidget*>(form->Edit4)}) {
            QVERIFY(!hidden->isVisible());
        }
        const QList<TImage*> pictures = {form->Image1, form->Image2, form->Image3, form->Image4,
                                         form->Image5, form->Image6, form->Image7};
        for (TImage* picture : pictures) {
            QVERIFY(picture->Empty());
            QCOMPARE(picture->cursor().shape(), Qt::PointingHandCursor);
        }
        QVERIFY(!form->Image1->Stretch());
        QVERIFY(form->Image7->Stretch());
        QCOMPARE(form->Image1->toolTip(), QStringLiteral("Clicking saves the picture"));
        // Hints only on the pictures.
        for (QWidget* widget : form->findChildren<QWidget*>()) {
            const bool picture = pictures.contains(qobject_cast<TImage*>(widget));
            QCOMPARE(widget->toolTip().isEmpty(), !picture);
            if (picture && widget != form->Image1) {
                QCOMPARE(widget->toolTip(), QStringLiteral("Clicking enlarges the picture"));
            }
        }
        // Labels are wide enough for every text they show.
        for (QLabel* label : {form->Label1, form->Label2, form->Label3}) {
            QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(),
                     qPrintable(label->objectName()));
        }
        QCOMPARE_LE(form->Label4->fontMetrics().horizontalAdvance("20"), form->Label4->width());
    }

    // The delay row keeps its layout: "Take a picture after " ends 8 px before the track bar,
    // and no label's text, in the desktop's font, runs out of its label or into a neighbour.
    void labelsKeepClearOfTheirNeighbours() {
        MainWindowFixture f;
        TForm1* form = f.form;
        QCOMPARE(form->Label2->geometry(), QRect(8, 16, 96, 13));
        QCOMPARE(form->TrackBar1->geometry().topLeft(), QPoint(112, 16));
        form->TrackBar1->setValue(20); // the widest delay, "20"
        form->Label4->setText(QStringLiteral("20"));
        QVERIFY(QTest::qWaitForWindowExposed(form));
        const QList<QLabel*> labels = form->GroupBox1->findChildren<QLabel*>();
        QCOMPARE(labels.size(), 4);
        for (QLabel* label : labels) {
            // The text as drawn: from the label's left edge, one advance wide, its ink inside.
            const QFontMetrics metrics(label->font());
            const QRect ink = metrics.tightBoundingRect(label->text());
            const int textRight =
                label->x() + std::max(metrics.horizontalAdvance(label->text()), ink.right() + 1);
            QVERIFY2(textRight <= label->geometry().right() + 1, qPrintable(label->objectName()));
            for (QWidget* neighbour : form->GroupBox1->findChildren<QWidget*>()) {
                if (neighbour == label || !neighbour->isVisible() ||
                    neighbour->y() > label->geometry().bottom() ||
                    neighbour->geometry().bottom() < label->y()) {
                    continue;
                }
                const bool clear =
                    textRight <= neighbour->x() || label->x() > neighbour->geometry().right();
                QVERIFY2(clear,
                         qPrintable(label->objectName() + " runs into " + neighbour->objectName()));
            }
        }
    }

    void startStopStartSwapsTheButtonsAndThePreview() {
        MainWindowFixture f;
        TForm1* form = f.form;
        f.click(form->Button1);
        QVERIFY(!form->Button1->isVisible());
        QVERIFY(form->Button2->isVisible());
        QVERIFY(form->Button3->isEnabled());
        QVERIFY(form->Video1->Enabled());
        QTRY_VERIFY(nearColour(previewColour(form), Qt::red));
        // The whole 640x480 frame, fitted to the 289 px box.
        const QSize firstPicture = MainWindowFixture::previewWindow(form)->shownFrame().size();
        QCOMPARE(firstPicture, QSize(289, 216));

        f.click(form->Button2);
        QVERIFY(form->Button1->isVisible());
        QVERIFY(!form->Button2->isVisible());
        QVERIFY(!form->Button3->isEnabled());
        QVERIFY(!form->Video1->Enabled());

        testcam::TestCamera::setColour(0, Qt::green);
        f.click(form->Button1);
        QTRY_VERIFY(nearColour(previewColour(form), Qt::green));
        QVERIFY(f.catcher->seen.isEmpty());
        // The control has grown to the camera's image, and the new capture window with it; the
        // picture is still the whole frame in the same box, and the box's frame stays drawn.
        QTRY_COMPARE(MainWindowFixture::previewWindow(form)->shownFrame().size(), firstPicture);
        auto* panel = form->findChild<QWidget*>(QStringLiteral("Panel1"));
        const QImage box = panel->grab().toImage();
        const QPoint video = form->Video1->pos();
        QVERIFY(nearColour(box.pixelColor(video.x() + 288, video.y() + 215), Qt::green));
        QVERIFY(!nearColour(box.pixelColor(video.x() + 288, video.y() + 217), Qt::green));
        QVERIFY(!nearColour(box.pixelColor(box.width() - 1, 100), Qt::green));
    }

    void thePreviewFitsWhatShowsOfAShrunkWindow() {
        MainWindowFixture f;
        TForm1* form = f.form;
        f.click(form->Button1);
        QTRY_VERIFY(!MainWindowFixture::previewWindow(form)->shownFrame().isNull());
        // Shrunk below its layout, the window cuts the box: the picture fits what is left of it.
        form->resize(form->width(), form->height() - 250);
        const auto* panel = form->findChild<QWidget*>(QStringLiteral("Panel1"));
        const int shows = panel->parentWidget()->height() - panel->y() - form->Video1->y();
        QVERIFY(shows > 0 && shows < 216);
        QTRY_COMPARE(MainWindowFixture::previewWindow(form)->shownFrame().height(), shows);
    }

    // Without a camera Start Cam shows no message and switches the buttons; the empty preview
    // box says why it stays empty, until Stop Cam.
    void startWithoutACameraSaysSoInTheBoxButStarts() {
        MainWindowFixture f(QList<DeviceScript>{});
        auto* box = f.form->findChild<QWidget*>(QStringLiteral("Panel1"));
        QCOMPARE(textPixels(box), 0);
        f.click(f.form->Button1);
        // A message box would have been shown, and answered, inside the click.
        QVERIFY(f.catcher->seen.isEmpty());
        QVERIFY(f.form->Button2->isVisible());
        QVERIFY(f.form->Button3->isEnabled());
        QVERIFY(!f.form->Video1->Enabled());
        QCOMPARE(f.form->Video1->notice(), Texts::NoCamera);
        const int drawn = textPixels(box);
        QVERIFY2(drawn > 20, qPrintable(QString::number(drawn)));

        f.click(f.form->Button2);
        QCOMPARE(f.form->Video1->notice(), QString());
        QCOMPARE(textPixels(box), 0);
    }

    // A webcam plugged in after the program started is found by the next Start Cam, as one
    // plugged in before it would have been; with still none there, Start Cam stays silent.
    void aCameraPluggedInAfterStartUpIsStarted() {
        MainWindowFixture f(QList<DeviceScript>{});
        TForm1* form = f.form;
        f.click(form->Button1);
        f.click(form->Button2);
        QVERIFY(!form->Video1->Enabled());

        testcam::TestCamera::setDevices({solidCamera(Qt::green)});
        f.click(form->Button1);
        QVERIFY(form->Video1->Enabled());
        QTRY_VERIFY(nearColour(previewColour(form), Qt::green));
        f.click(form->Button3);
        QCOMPARE(f.counters(), QStringLiteral("2/1/0"));
        QVERIFY(f.catcher->seen.isEmpty());
    }

    void aRefusingCameraIsReportedThenStarted() {
        DeviceScript camera = solidCamera();
        camera.fault = Fault::RefuseStart;
        MainWindowFixture f({camera});
        f.click(f.form->Button1);
        QCOMPARE(f.catcher->seen, QStringList({Texts::OpenFailed}));
        QVERIFY(f.form->Button2->isVisible());
        QVERIFY(f.form->Button3->isEnabled());
        f.click(f.form->Button2); // changes only the buttons
        QVERIFY(f.form->Button1->isVisible());
        QCOMPARE(f.catcher->seen.size(), 1);
    }

    // Enter, Return and Space press the focused button, as a click does.
    void keysPressTheFocusedButton_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("after"); // the camera button shown, then the counters
        QTest::newRow("Return on Start Cam")
            << "Button1" << int(Qt::Key_Return) << "Stop Cam 1/0/0";
        QTest::newRow("keypad Enter on Start Cam")
            << "Button1" << int(Qt::Key_Enter) << "Stop Cam 1/0/0";
        QTest::newRow("Return on Stop Cam")
            << "Button2" << int(Qt::Key_Return) << "Start Cam 1/0/0";
        QTest::newRow("Return on Take Picture")
            << "Button3" << int(Qt::Key_Return) << "Stop Cam 2/1/0";
        QTest::newRow("keypad Enter on Take Picture")
            << "Button3" << int(Qt::Key_Enter) << "Stop Cam 2/1/0";
        QTest::newRow("Space on Take Picture")
            << "Button3" << int(Qt::Key_Space) << "Stop Cam 2/1/0";
    }
    void keysPressTheFocusedButton() {
        QFETCH(QString, button);
        QFETCH(int, key);
        QFETCH(QString, after);
        MainWindowFixture f;
        TForm1* form = f.form;
        if (button != QStringLiteral("Button1")) {
            f.click(form->Button1);
            QTRY_VERIFY(nearColour(previewColour(form), Qt::red));
        }
        auto* target = form->findChild<QPushButton*>(button);
        QVERIFY(target != nullptr && target->isVisible() && target->isEnabled());
        target->setFocus(Qt::TabFocusReason);
        QCOMPARE(form->focusWidget(), target);
        // Through the window, as a key from the keyboard reaches the focused control.
        QTest::keyClick(form->windowHandle(), Qt::Key(key));
        const QPushButton* shown = form->Button1->isVisible() ? form->Button1 : form->Button2;
        QCOMPARE(shown->text() + " " + f.counters(), after);
        QVERIFY(f.catcher->seen.isEmpty());
    }

    void deviceConfigurationOpensOnlyWithAConnectedCamera() {
        MainWindowFixture f;
        f.form->YourDeviceconfiguration1->trigger();
        // The dialog would have been shown, and answered, inside the menu command.
        QVERIFY(f.catcher->seen.isEmpty());
        f.click(f.form->Button1);
        f.form->YourDeviceconfiguration1->trigger();
        QCOMPARE(f.catcher->seen, QStringList({"Test camera"}));
    }

    void exitAndCloseEndTheRunLoop_data() {
        QTest::addColumn<bool>("fromMenu");
        QTest::newRow("menu") << true;
        QTest::newRow("title bar") << false;
    }
    void exitAndCloseEndTheRunLoop() {
        QFETCH(bool, fromMenu);
        MainWindowFixture f;
        f.click(f.form->Button1);
        QTimer::singleShot(50, f.form, [&] {
            if (fromMenu) {
                f.form->Exit1->trigger();
            } else {
                f.form->close();
            }
        });
        QVERIFY2(returnsWithin(RunLimit, [&] { f.application->Run(); }),
                 "Run() went on after the main window closed");
        QVERIFY(!f.form->isVisible());
        QVERIFY(f.catcher->seen.isEmpty());
    }
};

VISTREL_TEST_CLASS(TestMainWindow, "forms_main_window");
#include "tst_mainwindow.moc"
