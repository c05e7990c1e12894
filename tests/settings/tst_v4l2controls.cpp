/*
 * Checks the control list built from a fake camera: what it contains, how writes refresh it, in
 * which order a reset writes, and what is left when the device fails. The fake is set up first,
 * because V4l2Controls reads the device in its constructor and holds it open until destroyed. The
 * tests then compare three views of the same control: the entry in the list, the value in the fake
 * and the fake's log of writes. The log matters for the reset, where the final values alone would
 * not show the order.
 */
#include "FakeUvcCamera.h"
#include "TestRunner.h"

#include "capture/settings/V4l2Controls.h"

#include <QTest>

#include <cerrno>
#include <limits>

namespace {

// Points into the list that controls holds, so the result is good while that object lives;
// describesControls compares it with the address control() returns. Null means the name is not
// listed.
const V4l2Control* byName(const V4l2Controls& controls, const QString& name) {
    for (const V4l2Control& c : controls.controls()) {
        if (c.name == name) {
            return &c;
        }
    }
    return nullptr;
}

// Flattens a menu to text such as "1:Manual Mode|3:Aperture Priority Mode". Keeping the index
// beside the label makes a gap in the numbering visible in a comparison.
QString menuText(const V4l2Control& c) {
    QStringList items;
    for (const auto& [index, label] : c.menu) {
        items.append(QStringLiteral("%1:%2").arg(index).arg(label));
    }
    return items.join(QLatin1Char('|'));
}

// Switches that hand other controls to the camera or back to the user. The order check in
// resetToDefaults splits the write log by this list; a switch missing here would count as an
// ordinary control and fail once written after another switch.
bool isAutomaticSwitch(quint32 id) {
    return id == V4L2_CID_AUTO_WHITE_BALANCE || id == V4L2_CID_EXPOSURE_AUTO ||
           id == V4L2_CID_EXPOSURE_AUTO_PRIORITY || id == V4L2_CID_FOCUS_AUTO;
}

} // namespace

class TestV4l2Controls : public QObject {
    Q_OBJECT
private slots:
    void listsEnabledControlsInOrder();
    void describesControls_data();
    void describesControls();
    void setValueRereadsWhatChanged();
    void resetToDefaults_data();
    void resetToDefaults();
    void deviceFaults_data();
    void deviceFaults();
    void menuEndingAtTheLargestIndexIsListed();
};

// The order matters, so the names are compared as a list and not as a set. The inner block
// destroys the object before the last check, which shows that its destructor closes the one
// descriptor it held; listing must read without writing.
void TestV4l2Controls::listsEnabledControlsInOrder() {
    FakeUvcCamera camera;
    {
        V4l2Controls controls(FakeUvcCamera::Node, &camera);
        QVERIFY(controls.isOpen());
        QStringList names;
        for (const V4l2Control& c : controls.controls()) {
            names.append(c.name);
        }
        // No class headers, no disabled "Hue, Auto".
        const QStringList expected{"Brightness",
                                   "Contrast",
                                   "Saturation",
                                   "Hue",
                                   "White Balance Temperature, Auto",
                                   "Gamma",
                                   "Gain",
                                   "Power Line Frequency",
                                   "White Balance Temperature",
                                   "Sharpness",
                                   "Backlight Compensation",
                                   "Exposure, Auto",
                                   "Exposure (Absolute)",
                                   "Exposure, Auto Priority",
                                   "Pan, Reset",
                                   "Focus (absolute)",
                                   "Focus, Auto",
                                   "Zoom, Absolute",
                                   "Privacy"};
        QCOMPARE(names, expected);
        QCOMPARE(camera.openFds, 1);
        QVERIFY(camera.writes.isEmpty());
    }
    QCOMPARE(camera.openFds, 0);
}

void TestV4l2Controls::describesControls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("type");
    QTest::addColumn<QList<int>>("range"); // minimum, maximum, step, default, value
    QTest::addColumn<bool>("inactive");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("menu");

    using T = V4l2Control::Type;
    QTest::newRow("integer") << "Brightness" << int(T::Integer) << QList<int>{0, 255, 1, 128, 128}
                             << false << false << "";
    QTest::newRow("negative range")
        << "Hue" << int(T::Integer) << QList<int>{-180, 180, 1, 0, 0} << false << false << "";
    QTest::newRow("boolean") << "White Balance Temperature, Auto" << int(T::Boolean)
                             << QList<int>{0, 1, 1, 1, 1} << false << false << "";
    QTest::newRow("menu") << "Power Line Frequency" << int(T::Menu) << QList<int>{0, 2, 1, 1, 1}
                          << false << false << "0:Disabled|1:50 Hz|2:60 Hz";
    // The range is 0 to 3 but indices 0 and 2 have no name; they are left out of the menu while
    // the minimum and maximum stay as reported.
    QTest::newRow("menu with gaps") << "Exposure, Auto" << int(T::Menu) << QList<int>{0, 3, 1, 3, 3}
                                    << false << false << "1:Manual Mode|3:Aperture Priority Mode";
    QTest::newRow("governed by auto")
        << "White Balance Temperature" << int(T::Integer) << QList<int>{2800, 6500, 1, 4600, 4600}
        << true << false << "";
    QTest::newRow("step") << "Focus (absolute)" << int(T::Integer) << QList<int>{0, 250, 5, 0, 0}
                          << true << false << "";
    QTest::newRow("button") << "Pan, Reset" << int(T::Button) << QList<int>{0, 0, 1, 0, 0} << false
                            << false << "";
    QTest::newRow("read-only") << "Privacy" << int(T::Boolean) << QList<int>{0, 1, 1, 0, 0} << false
                               << true << "";
}

void TestV4l2Controls::describesControls() {
    QFETCH(QString, name);
    QFETCH(int, type);
    QFETCH(QList<int>, range);
    QFETCH(bool, inactive);
    QFETCH(bool, readOnly);
    QFETCH(QString, menu);

    FakeUvcCamera camera;
    V4l2Controls controls(FakeUvcCamera::Node, &camera);
    const V4l2Control* c = byName(controls, name);
    QVERIFY(c);
    QCOMPARE(int(c->type), type);
    QCOMPARE((QList<int>{c->minimum, c->maximum, c->step, c->defaultValue, c->value}), range);
    QCOMPARE(c->inactive, inactive);
    QCOMPARE(c->readOnly, readOnly);
    QCOMPARE(menuText(*c), menu);
    QCOMPARE(controls.control(c->id), c);
}

void TestV4l2Controls::setValueRereadsWhatChanged() {
    FakeUvcCamera camera;
    V4l2Controls controls(FakeUvcCamera::Node, &camera);

    QVERIFY(controls.setValue(V4L2_CID_BRIGHTNESS, 200));
    QCOMPARE(camera.value(V4L2_CID_BRIGHTNESS), 200);
    QCOMPARE(controls.control(V4L2_CID_BRIGHTNESS)->value, 200);

    // Turning automatic white balance off hands the temperature to the user.
    QVERIFY(controls.control(V4L2_CID_WHITE_BALANCE_TEMPERATURE)->inactive);
    QVERIFY(controls.setValue(V4L2_CID_AUTO_WHITE_BALANCE, 0));
    QVERIFY(!controls.control(V4L2_CID_WHITE_BALANCE_TEMPERATURE)->inactive);
    QVERIFY(controls.setValue(V4L2_CID_WHITE_BALANCE_TEMPERATURE, 3000));
    QCOMPARE(controls.control(V4L2_CID_WHITE_BALANCE_TEMPERATURE)->value, 3000);

    // Only a control flagged as updating others has everything read again.
    camera.force(V4L2_CID_GAIN, 77); // as if another program changed it
    // Setting the power line frequency reads back that control alone, so the list still has gain 0
    // while the device holds 77. The white balance switch then triggers a full reread, and 77
    // appears.
    QVERIFY(controls.setValue(V4L2_CID_POWER_LINE_FREQUENCY, 2));
    QCOMPARE(controls.control(V4L2_CID_POWER_LINE_FREQUENCY)->value, 2);
    QCOMPARE(controls.control(V4L2_CID_GAIN)->value, 0);
    QVERIFY(controls.setValue(V4L2_CID_AUTO_WHITE_BALANCE, 1));
    QCOMPARE(controls.control(V4L2_CID_GAIN)->value, 77);

    // A refused value leaves the device's own value on show, with the reason.
    QVERIFY(!controls.setValue(V4L2_CID_BRIGHTNESS, 999));
    QCOMPARE(controls.control(V4L2_CID_BRIGHTNESS)->value, 200);
    QVERIFY2(controls.errorString().contains("Brightness"), qPrintable(controls.errorString()));

    // Read-only and unknown controls are not sent to the device at all.
    const qsizetype written = camera.writes.size();
    QVERIFY(!controls.setValue(V4L2_CID_PRIVACY, 1));
    // "Hue, Auto" is disabled on the device and so absent from the list, which makes it the
    // unknown one here.
    QVERIFY(!controls.setValue(V4L2_CID_HUE_AUTO, 1));
    QCOMPARE(camera.writes.size(), written);

    QVERIFY(controls.setValue(V4L2_CID_PAN_RESET, 1));
    QCOMPARE(camera.writes.last(), (std::pair<quint32, qint32>{V4L2_CID_PAN_RESET, 1}));
}

void TestV4l2Controls::resetToDefaults_data() {
    QTest::addColumn<bool>("manualFocusByDefault");
    QTest::addColumn<quint32>("failing");
    QTest::addColumn<QStringList>("refused");

    // The temperature and the exposure, set by hand, are written back while their switches are
    // still off; the focus, governed by automatic focus before and after, is left to the camera,
    // which would refuse it. Nothing is refused.
    QTest::newRow("webcam") << false << quint32(0) << QStringList{};
    // Manual focus by default: the focus is written once its switch is back to manual.
    QTest::newRow("manual focus by default") << true << quint32(0) << QStringList{};
    QTest::newRow("one control fails")
        << false << quint32(V4L2_CID_CONTRAST) << QStringList{"Contrast"};
}

void TestV4l2Controls::resetToDefaults() {
    QFETCH(bool, manualFocusByDefault);
    QFETCH(quint32, failing);
    QFETCH(QStringList, refused);

    FakeUvcCamera camera;
    // The default has to change before V4l2Controls reads it. With automatic focus off by default,
    // the focus becomes writable during the reset.
    if (manualFocusByDefault) {
        camera.setDefault(V4L2_CID_FOCUS_AUTO, 0);
    }
    // A camera someone has set up by hand, with automatic focus on.
    const QList<std::pair<quint32, qint32>> state{{V4L2_CID_BRIGHTNESS, 10},
                                                  {V4L2_CID_CONTRAST, 200},
                                                  {V4L2_CID_POWER_LINE_FREQUENCY, 2},
                                                  {V4L2_CID_AUTO_WHITE_BALANCE, 0},
                                                  {V4L2_CID_WHITE_BALANCE_TEMPERATURE, 3000},
                                                  {V4L2_CID_EXPOSURE_AUTO, 1},
                                                  {V4L2_CID_EXPOSURE_ABSOLUTE, 1000},
                                                  {V4L2_CID_FOCUS_AUTO, 1},
                                                  {V4L2_CID_FOCUS_ABSOLUTE, 100}};
    // force sets the device directly and leaves no entry in writes; otherwise these values would
    // be judged by the order check below. It also reaches the focus, which the camera governs at
    // this point.
    for (const auto& [id, value] : state) {
        camera.force(id, value);
    }
    if (failing) {
        camera.failingWrites[failing] = EIO;
    }

    V4l2Controls controls(FakeUvcCamera::Node, &camera);
    // Recorded before the reset, which changes the flags. In this state automatic focus is on
    // while white balance and exposure are manual, so the focus is the control that belongs here.
    QList<quint32> inactiveBefore;
    for (const FakeUvcCamera::Control& c : camera.table()) {
        if (camera.isInactive(c.id)) {
            inactiveBefore << c.id;
        }
    }
    QStringList answer = controls.resetToDefaults();
    answer.sort();
    refused.sort();
    QCOMPARE(answer, refused);

    // Automatic switches after the controls they may govern, but for those governed already,
    // which come after the switches if at all; read-only controls and buttons never; no control
    // the camera governed is written while it still does.
    bool pastSwitches = false;
    for (const auto& [id, value] : camera.writes) {
        // Once a switch has been written the flag stays set, and after it only further switches or
        // controls inactive at the start may follow. So 4600 for the temperature must come before
        // automatic white balance goes to 1, after which the camera would refuse it; with manual
        // focus by default, the focus of 0 must come after its switch goes to 0.
        pastSwitches = pastSwitches || isAutomaticSwitch(id);
        QVERIFY2(!pastSwitches || isAutomaticSwitch(id) || inactiveBefore.contains(id),
                 qPrintable(QString::number(id, 16)));
        QVERIFY(id != V4L2_CID_PRIVACY && id != V4L2_CID_PAN_RESET);
    }
    // Every control the device lets the user change is at its default, and the list shows the
    // device's values and flags after the reset.
    for (const FakeUvcCamera::Control& c : camera.table()) {
        const V4l2Control* shown = controls.control(c.id);
        if (!shown) {
            continue;
        }
        QCOMPARE(shown->value, camera.value(c.id));
        QCOMPARE(shown->inactive, camera.isInactive(c.id));
        // Three exemptions from being at the default: the control made to fail, one the camera
        // governs after the reset, and one reported as refused. The comparisons above still hold
        // for them, so a refused Contrast must show the device's 200.
        if (c.id != failing && !camera.isInactive(c.id) && !refused.contains(c.name)) {
            QVERIFY2(camera.value(c.id) == c.defaultValue,
                     qPrintable(QStringLiteral("%1 is %2, not its default %3")
                                    .arg(c.name)
                                    .arg(camera.value(c.id))
                                    .arg(c.defaultValue)));
        }
    }
    if (manualFocusByDefault) {
        QCOMPARE(camera.value(V4L2_CID_FOCUS_ABSOLUTE), 0);
    }
}

void TestV4l2Controls::deviceFaults_data() {
    QTest::addColumn<int>("openError");
    QTest::addColumn<quint32>("failingQuery");
    QTest::addColumn<quint32>("failingRead");
    QTest::addColumn<bool>("open");
    QTest::addColumn<int>("listed");
    QTest::addColumn<QString>("error");

    QTest::newRow("no access") << EACCES << 0u << 0u << false << 0 << "Cannot open /dev/video0";
    // Gamma is the sixth control, so the five before it remain: a listing cut short by ENODEV
    // keeps what it has and leaves the device open.
    QTest::newRow("unplugged while listing")
        << 0 << quint32(V4L2_CID_GAMMA) << 0u << true << 5 << "Cannot list the controls";
    // A failed read is not an error for the list as a whole: all 19 stay, and no message is set.
    QTest::newRow("value unreadable: default shown")
        << 0 << 0u << quint32(V4L2_CID_BRIGHTNESS) << true << 19 << "";
}

void TestV4l2Controls::deviceFaults() {
    QFETCH(int, openError);
    QFETCH(quint32, failingQuery);
    QFETCH(quint32, failingRead);
    QFETCH(bool, open);
    QFETCH(int, listed);
    QFETCH(QString, error);

    FakeUvcCamera camera;
    camera.openError = openError;
    if (failingQuery) {
        camera.failingQueries[failingQuery] = ENODEV;
    }
    if (failingRead) {
        // 7 differs from Brightness's default of 128. Without it, device value and default would
        // be equal, and the test could not tell a fallback from a successful read.
        camera.force(failingRead, 7);
        camera.failingReads[failingRead] = EIO;
    }
    V4l2Controls controls(FakeUvcCamera::Node, &camera);
    QCOMPARE(controls.isOpen(), open);
    QCOMPARE(controls.controls().size(), listed);
    if (error.isEmpty()) {
        QVERIFY2(controls.errorString().isEmpty(), qPrintable(controls.errorString()));
    } else {
        QVERIFY2(controls.errorString().startsWith(error), qPrintable(controls.errorString()));
    }
    if (failingRead) {
        QCOMPARE(controls.control(failingRead)->value, controls.control(failingRead)->defaultValue);
    }
    if (!open) {
        // With no device a write fails, while a reset returns an empty list, the same answer as
        // full success; callers have to ask isOpen() to tell the two apart.
        QVERIFY(!controls.setValue(V4L2_CID_BRIGHTNESS, 1) && controls.resetToDefaults().isEmpty());
    }
}

// A device may report a menu whose last index is the largest a control can have; the listing
// asks for each index once and ends.
void TestV4l2Controls::menuEndingAtTheLargestIndexIsListed() {
    FakeUvcCamera camera;
    const qint32 largest = std::numeric_limits<qint32>::max();
    // The menu runs from 2147483645 to 2147483647. A 32-bit counter tested with "index <= maximum"
    // could not get past the last one: adding 1 overflows, so the loop needs another way to end.
    camera.setRange(V4L2_CID_POWER_LINE_FREQUENCY, largest - 2, largest);
    V4l2Controls controls(FakeUvcCamera::Node, &camera);
    QCOMPARE(controls.controls().size(), 19);
    const V4l2Control* menu = controls.control(V4L2_CID_POWER_LINE_FREQUENCY);
    QVERIFY(menu != nullptr);
    QCOMPARE(menu->maximum, largest);
    QVERIFY(menu->menu.isEmpty()); // the device names none of those indices
}

VISTREL_TEST_CLASS(TestV4l2Controls, "settings_v4l2_controls");

#include "tst_v4l2controls.moc"
