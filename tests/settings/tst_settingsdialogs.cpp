/*
 * Operates the source and format dialogs through their real widgets and checks the far end: the
 * properties of a GStreamer videobalance element, or the values and write log of a fake camera.
 * The fake is handed to the dialog as its device layer and is declared before it, so it outlives
 * the dialog and can be asked afterwards whether its descriptors were closed. Modes come from one
 * caps string, and tests pick them by display label. The format dialog blocks in exec(), so a
 * callback installed beforehand plays the user.
 */
#include "FakeUvcCamera.h"
#include "TestRunner.h"
#include "Watchdog.h"

#include "ModalAnswerer.h"
#include "capture/gstref/GstRef.h"
#include "capture/settings/ControlSlider.h"
#include "capture/settings/FormatDialog.h"
#include "capture/settings/SourceDialog.h"
#include "capture/settings/V4l2ControlEditor.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <gst/gst.h>
#include <gst/video/colorbalance.h>

#include <cerrno>
#include <cstring>
#include <limits>

namespace {

QList<CaptureMode> webcamModes() {
    const auto caps = GstRef<GstCaps>::adopt(gst_caps_from_string(
        "video/x-raw, format=YUY2, width=640, height=480, framerate={ (fraction)30/1, "
        "(fraction)15/1 }; image/jpeg, width=1280, height=720, framerate=30/1; "
        "image/jpeg, width=1920, height=1080, framerate=30/1"));
    return CaptureMode::fromCaps(caps.get());
}

// The label must match exactly, including the multiplication sign in "640 × 480". An unknown label
// gives a default-constructed mode rather than an error, so a misspelt one shows up later, in the
// comparison that uses it.
CaptureMode modeLabelled(const QString& label) {
    for (const CaptureMode& m : webcamModes()) {
        if (m.label() == label) {
            return m;
        }
    }
    return {};
}

// g_object_get writes through the pointer according to the property's own type, so this suits
// gdouble properties alone. -99 lies outside the ranges of brightness and saturation; if the name
// is unknown, GLib just warns and that value comes back.
double gstProperty(GstElement* element, const char* name) {
    gdouble value = -99;
    g_object_get(element, name, &value, nullptr);
    return value;
}

// Searches the whole widget tree for an editor whose object name is the control's name, such as
// "Exposure, Auto". Gives null when there is none; callers that dereference the result directly
// rely on the control being listed.
V4l2ControlEditor* editorNamed(QWidget* dialog, const QString& name) {
    return dialog->findChild<V4l2ControlEditor*>(name);
}

} // namespace

class TestSettingsDialogs : public QObject {
    Q_OBJECT
private slots:
    void colourBalanceIsLive_data();
    void colourBalanceIsLive();
    void v4l2EditorsMatchControls_data();
    void v4l2EditorsMatchControls();
    void v4l2ChangesReachDevice();
    void integerSpanningTheWholeRangePagesByATenth();
    void sourceDialogModes();
    void hasControls_data();
    void hasControls();
    void formatDialog_data();
    void formatDialog();
};

void TestSettingsDialogs::colourBalanceIsLive_data() {
    QTest::addColumn<QString>("pipeline");
    QTest::addColumn<QString>("node");
    QTest::newRow("element with colour balance") << "videobalance name=balance"
                                                 << "";
    QTest::newRow("bin holding one") << "videotestsrc ! videobalance name=balance"
                                     << "";
    // The fake camera answers at FakeUvcCamera::Node, not at this path, so the dialog has to fall
    // back to the element's colour balance and show the same four sliders as with no node.
    QTest::newRow("V4L2 node cannot be opened") << "videotestsrc ! videobalance name=balance"
                                                << "/dev/video5";
}

void TestSettingsDialogs::colourBalanceIsLive() {
    QFETCH(QString, pipeline);
    QFETCH(QString, node);

    // The "!" picks the parser. gst_parse_launch on a single element returns that element itself,
    // so the source is the videobalance; a chain is wrapped in a bin, and TRUE gives the bin ghost
    // pads for unlinked pads.
    GError* error = nullptr;
    GstElement* parsed = pipeline.contains('!')
                             ? gst_parse_bin_from_description(qPrintable(pipeline), TRUE, &error)
                             : gst_parse_launch(qPrintable(pipeline), &error);
    QVERIFY2(parsed && !error, error ? error->message : "no element");
    const auto source = GstRef<GstElement>::adoptFloating(parsed);
    // gst_bin_get_by_name returns a new reference to adopt, while a plain element is shared by
    // copying source. Either way two references remain: balance plus the bin's, or balance plus
    // source. The count of 2 at the end rests on this.
    const auto balance =
        GST_IS_BIN(source.get())
            ? GstRef<GstElement>::adopt(gst_bin_get_by_name(GST_BIN(source.get()), "balance"))
            : source;
    g_object_set(balance.get(), "brightness", 0.25, nullptr);

    FakeUvcCamera camera;
    {
        SourceDialog dialog("Test Camera", source.get(), node, {}, {}, nullptr, &camera);
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QString("Test Camera"));
        QCOMPARE(dialog.findChildren<ControlSlider*>().size(), 4);
        QVERIFY(dialog.findChildren<V4l2ControlEditor*>().isEmpty());

        auto* brightness = dialog.findChild<ControlSlider*>("BRIGHTNESS");
        QVERIFY(brightness);
        // The colour balance channels run from -1000 to 1000, and videobalance maps its brightness
        // of -1.0 to 1.0 onto them: the 0.25 set before the dialog opened reads as 250, and 500 on
        // the slider becomes 0.5.
        QCOMPARE(brightness->value(), 250);
        QCOMPARE(brightness->slider()->minimum(), -1000);
        QCOMPARE(brightness->slider()->maximum(), 1000);
        brightness->slider()->setValue(500);
        QCOMPARE(gstProperty(balance.get(), "brightness"), 0.5);
        QCOMPARE(brightness->spinBox()->value(), 500);

        auto* saturation = dialog.findChild<ControlSlider*>("SATURATION");
        QVERIFY(saturation);
        // Saturation runs from 0.0 to 2.0 with 1.0 as neutral, so the channel is offset: -1000
        // gives 0.0 and 0 gives 1.0. This change goes through the spin box, the other half of the
        // pair.
        saturation->spinBox()->setValue(-1000);
        QCOMPARE(gstProperty(balance.get(), "saturation"), 0.0);

        QTest::mouseClick(dialog.findChild<QPushButton*>("defaultsButton"), Qt::LeftButton);
        QCOMPARE(gstProperty(balance.get(), "brightness"), 0.0);
        QCOMPARE(gstProperty(balance.get(), "saturation"), 1.0);
        QCOMPARE(brightness->value(), 0);
        QCOMPARE(saturation->slider()->value(), 0);
    }
    QCOMPARE(camera.openFds, 0);
    // The dialog gave back every reference it took.
    QCOMPARE(GST_OBJECT_REFCOUNT_VALUE(balance.get()), 2);
}

void TestSettingsDialogs::v4l2EditorsMatchControls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("widget");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("shows");

    QTest::newRow("integer") << "Brightness"
                             << "QSlider" << true << "128";
    QTest::newRow("governed by auto") << "White Balance Temperature"
                                      << "QSlider" << false << "4600";
    QTest::newRow("boolean") << "White Balance Temperature, Auto"
                             << "QCheckBox" << true << "1";
    QTest::newRow("menu") << "Power Line Frequency"
                          << "QComboBox" << true << "50 Hz";
    QTest::newRow("menu with gaps") << "Exposure, Auto"
                                    << "QComboBox" << true << "Aperture Priority Mode";
    QTest::newRow("button") << "Pan, Reset"
                            << "QPushButton" << true << "Pan, Reset";
    QTest::newRow("read-only") << "Privacy"
                               << "QCheckBox" << false << "0";
}

void TestSettingsDialogs::v4l2EditorsMatchControls() {
    QFETCH(QString, name);
    QFETCH(QString, widget);
    QFETCH(bool, enabled);
    QFETCH(QString, shows);

    FakeUvcCamera camera;
    // The node wins over the element's colour balance, which would mirror the same controls.
    const auto balance =
        GstRef<GstElement>::adoptFloating(gst_element_factory_make("videobalance", nullptr));
    SourceDialog dialog("UVC Camera", balance.get(), FakeUvcCamera::Node, {}, {}, nullptr, &camera);
    dialog.show();
    QCOMPARE(dialog.findChildren<V4l2ControlEditor*>().size(), 19);
    QCOMPARE(dialog.findChildren<ControlSlider*>().size(), 12); // integer controls only

    V4l2ControlEditor* editor = editorNamed(&dialog, name);
    QVERIFY(editor);
    QCOMPARE(editor->isEnabled(), enabled);
    QString shown;
    if (auto* slider = editor->findChild<QSlider*>()) {
        QCOMPARE(widget, QString("QSlider"));
        QCOMPARE(editor->findChild<QSpinBox*>()->value(), slider->value());
        shown = QString::number(slider->value());
    } else if (auto* check = editor->findChild<QCheckBox*>()) {
        QCOMPARE(widget, QString("QCheckBox"));
        shown = QString::number(check->isChecked());
    } else if (auto* combo = editor->findChild<QComboBox*>()) {
        QCOMPARE(widget, QString("QComboBox"));
        shown = combo->currentText();
    } else if (auto* button = editor->findChild<QPushButton*>()) {
        QCOMPARE(widget, QString("QPushButton"));
        shown = button->text();
    }
    QCOMPARE(shown, shows);
    // Filling the widgets must not be taken for user input: a write here would mean that opening
    // the dialog changes the camera.
    QVERIFY(camera.writes.isEmpty());
}

// A camera reports the range of its own controls; one spanning every 32-bit value pages by a
// tenth of it, as any other does.
void TestSettingsDialogs::integerSpanningTheWholeRangePagesByATenth() {
    FakeUvcCamera camera;
    camera.setRange(V4L2_CID_BRIGHTNESS, std::numeric_limits<qint32>::min(),
                    std::numeric_limits<qint32>::max());
    SourceDialog dialog("UVC Camera", nullptr, FakeUvcCamera::Node, {}, {}, nullptr, &camera);
    dialog.show();
    auto* slider = editorNamed(&dialog, "Brightness")->findChild<QSlider*>();
    QVERIFY(slider);
    QCOMPARE(slider->minimum(), std::numeric_limits<int>::min());
    QCOMPARE(slider->maximum(), std::numeric_limits<int>::max());
    // The span is 2^32 - 1, or 4294967295, which overflows a 32-bit subtraction of minimum from
    // maximum; hence the 64-bit arithmetic. Integer division by 10 gives 429496729, which fits in
    // qint32 again.
    const qint32 tenth = qint32(((qint64(1) << 32) - 1) / 10);
    QCOMPARE(slider->pageStep(), tenth);
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_PageUp);
    QCOMPARE(camera.value(V4L2_CID_BRIGHTNESS), 128 + tenth);
}

// One dialog and one camera go through the whole sequence, and later steps depend on earlier ones.
// Editor pointers fetched early are used to the end, so the dialog has to refresh its editors in
// place rather than rebuild them.
void TestSettingsDialogs::v4l2ChangesReachDevice() {
    FakeUvcCamera camera;
    SourceDialog dialog("UVC Camera", nullptr, FakeUvcCamera::Node, {}, {}, nullptr, &camera);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    auto* brightness = editorNamed(&dialog, "Brightness")->findChild<QSlider*>();
    brightness->setValue(200);
    QCOMPARE(camera.value(V4L2_CID_BRIGHTNESS), 200);
    QCOMPARE(editorNamed(&dialog, "Brightness")->findChild<QSpinBox*>()->value(), 200);

    // Switching automatic white balance off makes the temperature editable.
    V4l2ControlEditor* temperature = editorNamed(&dialog, "White Balance Temperature");
    QVERIFY(!temperature->isEnabled());
    // The click turns the switch from 1 to 0; the write must also make the dialog refresh the
    // flags of other controls, or the temperature would stay disabled.
    QTest::mouseClick(
        editorNamed(&dialog, "White Balance Temperature, Auto")->findChild<QCheckBox*>(),
        Qt::LeftButton);
    QCOMPARE(camera.value(V4L2_CID_AUTO_WHITE_BALANCE), 0);
    QVERIFY(temperature->isEnabled());
    temperature->findChild<QSpinBox*>()->setValue(3000);
    QCOMPARE(camera.value(V4L2_CID_WHITE_BALANCE_TEMPERATURE), 3000);

    auto* exposure = editorNamed(&dialog, "Exposure, Auto")->findChild<QComboBox*>();
    exposure->setFocus();
    // Up moves from Aperture Priority, value 3, to the entry before it, Manual Mode, value 1.
    // Writing the row number 0 instead would select V4L2_EXPOSURE_AUTO, which is 0.
    QTest::keyClick(exposure, Qt::Key_Up);
    QCOMPARE(camera.value(V4L2_CID_EXPOSURE_AUTO), V4L2_EXPOSURE_MANUAL);
    QVERIFY(editorNamed(&dialog, "Exposure (Absolute)")->isEnabled());

    QTest::mouseClick(editorNamed(&dialog, "Pan, Reset")->findChild<QPushButton*>(),
                      Qt::LeftButton);
    // A button holds no value to read back, so the write log is the evidence. The extra
    // parentheses keep the commas in the pair from splitting the macro's arguments.
    QCOMPARE(camera.writes.last(), (std::pair<quint32, qint32>{V4L2_CID_PAN_RESET, 1}));

    // A value the camera refuses springs back to the camera's own, and the dialog says why.
    auto* refused = dialog.findChild<QLabel*>("refusedLabel");
    QVERIFY(refused->isHidden());
    camera.failingWrites[V4L2_CID_CONTRAST] = EIO;
    // The device refuses 99 with EIO, so the slider has to return to the 32 it held before, and
    // that return must not hide the message again.
    editorNamed(&dialog, "Contrast")->findChild<QSlider*>()->setValue(99);
    QCOMPARE(editorNamed(&dialog, "Contrast")->findChild<QSlider*>()->value(), 32);
    QVERIFY(refused->isVisible());
    QCOMPARE(refused->text(), QString("Cannot set Contrast: ") + strerror(EIO));

    // Defaults the camera refuses are named; the others are set. Controls that its automatic
    // modes govern, afterwards as before, are left to it and not named.
    camera.failingWrites[V4L2_CID_GAMMA] = EBUSY;
    QTest::mouseClick(dialog.findChild<QPushButton*>("defaultsButton"), Qt::LeftButton);
    QCOMPARE(refused->text(), QString("The camera kept its own value for: Contrast, Gamma."));
    camera.failingWrites.clear();
    // A slider signals a change only when the value differs. The reset left it at 128, so 201 does
    // cause a write, and that success clears the message.
    brightness->setValue(201);
    QVERIFY(refused->isHidden());

    QTest::mouseClick(dialog.findChild<QPushButton*>("defaultsButton"), Qt::LeftButton);
    QCOMPARE(camera.value(V4L2_CID_BRIGHTNESS), 128);
    QCOMPARE(camera.value(V4L2_CID_AUTO_WHITE_BALANCE), 1);
    QCOMPARE(camera.value(V4L2_CID_EXPOSURE_AUTO), V4L2_EXPOSURE_APERTURE_PRIORITY);
    QCOMPARE(brightness->value(), 128);
    QVERIFY(editorNamed(&dialog, "White Balance Temperature, Auto")
                ->findChild<QCheckBox*>()
                ->isChecked());
    QVERIFY(!temperature->isEnabled());
    QCOMPARE(exposure->currentText(), QString("Aperture Priority Mode"));
}

void TestSettingsDialogs::sourceDialogModes() {
    const QList<CaptureMode> modes = webcamModes();
    const CaptureMode current = modeLabelled("640 × 480, 30 fps (YUY2)");
    // No element and an empty node leave nothing to adjust, so the camera argument can stay at its
    // default.
    SourceDialog dialog("Test Camera", nullptr, QString(), modes, current);
    dialog.show();
    // A device without controls still offers its modes; Defaults has nothing to do.
    QVERIFY(!dialog.findChild<QPushButton*>("defaultsButton")->isEnabled());
    auto* box = dialog.findChild<QComboBox*>("modeBox");
    QCOMPARE(box->count(), modes.size());
    QCOMPARE(box->currentText(), current.label());
    QCOMPARE(dialog.chosenMode(), current);

    box->setCurrentIndex(box->findText("1920 × 1080, 30 fps (MJPEG)"));
    QTest::mouseClick(dialog.findChild<QPushButton*>("closeButton"), Qt::LeftButton);
    QVERIFY(dialog.isHidden());
    QCOMPARE(dialog.chosenMode(), modeLabelled("1920 × 1080, 30 fps (MJPEG)"));
    QVERIFY(dialog.chosenMode().isJpeg());
}

void TestSettingsDialogs::hasControls_data() {
    QTest::addColumn<QString>("factory");
    QTest::addColumn<QString>("node");
    QTest::addColumn<bool>("expected");

    QTest::newRow("V4L2 node") << "" << FakeUvcCamera::Node << true;
    QTest::newRow("colour balance") << "videobalance"
                                    << "" << true;
    QTest::newRow("neither") << "videotestsrc"
                             << "" << false;
    QTest::newRow("node cannot be opened") << "videotestsrc"
                                           << "/dev/video5" << false;
}

void TestSettingsDialogs::hasControls() {
    QFETCH(QString, factory);
    QFETCH(QString, node);
    QFETCH(bool, expected);

    FakeUvcCamera camera;
    const auto element = GstRef<GstElement>::adoptFloating(
        factory.isEmpty() ? nullptr : gst_element_factory_make(qPrintable(factory), nullptr));
    QCOMPARE(SourceDialog::hasControls(element.get(), node, &camera), expected);
    // The check opens the node to look and must close it again, whatever the answer.
    QCOMPARE(camera.openFds, 0);
}

void TestSettingsDialogs::formatDialog_data() {
    QTest::addColumn<QString>("pick");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("chosen");

    QTest::newRow("OK takes the pick")
        << "1280 × 720, 30 fps (MJPEG)" << true << "1280 × 720, 30 fps (MJPEG)";
    QTest::newRow("Cancel keeps the current mode")
        << "1280 × 720, 30 fps (MJPEG)" << false << "640 × 480, 30 fps (YUY2)";
    QTest::newRow("OK without a change") << "" << true << "640 × 480, 30 fps (YUY2)";
}

void TestSettingsDialogs::formatDialog() {
    QFETCH(QString, pick);
    QFETCH(bool, ok);
    QFETCH(QString, chosen);

    FormatDialog dialog("Test Camera", webcamModes(), modeLabelled("640 × 480, 30 fps (YUY2)"));
    QVERIFY(dialog.windowTitle().contains("Test Camera"));
    QString shownBefore;
    bool answered = false;
    // exec() runs its own event loop, so this lambda acts from inside it. It captures locals by
    // reference; they are declared earlier and so outlive user. Some other modal window is closed
    // instead of answered, which leaves answered as it was.
    ModalAnswerer user([&](QWidget* modal) {
        auto* shown = qobject_cast<FormatDialog*>(modal);
        if (shown == nullptr) {
            modal->close();
            return;
        }
        auto* list = shown->findChild<QListWidget*>("modeList");
        shownBefore = list->currentItem()->text();
        if (!pick.isEmpty()) {
            QListWidgetItem* item = list->findItems(pick, Qt::MatchExactly).value(0);
            // Item views receive mouse events on their viewport, and visualItemRect is in viewport
            // coordinates, so a click aimed at the list itself could miss the row.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualItemRect(item).center());
        }
        auto* buttons = shown->findChild<QDialogButtonBox*>();
        answered = true;
        QTest::mouseClick(buttons->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel),
                          Qt::LeftButton);
    });
    int result = -1;
    QVERIFY2(returnsWithin(RunLimit, [&] { result = dialog.exec(); }), "the dialog stayed open");
    QVERIFY(answered);
    QCOMPARE(shownBefore, QString("640 × 480, 30 fps (YUY2)"));
    QCOMPARE(result, ok ? int(QDialog::Accepted) : int(QDialog::Rejected));
    // On Cancel the list already shows the new pick, yet the mode handed in at construction has to
    // be returned.
    QCOMPARE(dialog.chosenMode().label(), chosen);
}

VISTREL_TEST_CLASS(TestSettingsDialogs, "settings_dialogs");

#include "tst_settingsdialogs.moc"
