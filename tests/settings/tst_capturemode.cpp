/*
 * Checks how camera capabilities written as GStreamer caps strings become a list of capture modes,
 * which of those modes is taken by default, and how a mode turns back into caps. Each test reads
 * its rows from the matching data function, and a helper parses the string and releases the caps.
 * The first two tests compare label text, so a change to the label format fails them even when the
 * modes are right. The third works on the caps directly, because it has to hold a mode's caps
 * against the device's.
 */
#include "TestRunner.h"
#include "capture/settings/CaptureMode.h"

#include <QTest>

#include <gst/gst.h>

namespace {

// What a typical UVC webcam reports through v4l2src.
const char* const WebcamCaps =
    "video/x-raw, format=YUY2, width=640, height=480, pixel-aspect-ratio=1/1, "
    "framerate={ (fraction)30/1, (fraction)15/1 }; "
    "video/x-raw, format=YUY2, width=1280, height=720, framerate={ (fraction)10/1, (fraction)5/1 "
    "}; "
    "video/x-raw, format=YUY2, width=320, height=240, framerate={ (fraction)30/1, (fraction)15/1 "
    "}; "
    "image/jpeg, width=1920, height=1080, framerate=30/1; "
    "image/jpeg, width=1280, height=720, framerate={ (fraction)30/1, (fraction)15/1 }; "
    "image/jpeg, width=640, height=480, framerate={ (fraction)30/1, (fraction)15/1 }";

// A string that does not parse gives an empty list, so a typo in a row that expects modes shows up
// as missing labels.
QList<CaptureMode> modesOf(const char* description) {
    GstCaps* caps = gst_caps_from_string(description);
    if (!caps) {
        return {};
    }
    // The list is built before the caps are released, and callers use it afterwards, so a mode
    // must not point into the caps it came from.
    const QList<CaptureMode> modes = CaptureMode::fromCaps(caps);
    gst_caps_unref(caps);
    return modes;
}

// Keeps the order of the modes, so comparing the result with a row checks sorting as well as
// content.
QStringList labels(const QList<CaptureMode>& modes) {
    QStringList texts;
    for (const CaptureMode& m : modes) {
        texts.append(m.label());
    }
    return texts;
}

} // namespace

class TestCaptureMode : public QObject {
    Q_OBJECT
private slots:
    void fromCaps_data();
    void fromCaps();
    void chooseDefault_data();
    void chooseDefault();
    void toCapsIsFixedAndRoundTrips_data();
    void toCapsIsFixedAndRoundTrips();
};

void TestCaptureMode::fromCaps_data() {
    QTest::addColumn<QString>("caps");
    QTest::addColumn<QStringList>("expected");

    // Larger sizes come first, then higher rates within a size; at 640 × 480 and equal rate, YUY2
    // stands before MJPEG.
    QTest::newRow("webcam") << WebcamCaps
                            << QStringList{
                                   "1920 × 1080, 30 fps (MJPEG)", "1280 × 720, 30 fps (MJPEG)",
                                   "1280 × 720, 15 fps (MJPEG)",  "1280 × 720, 10 fps (YUY2)",
                                   "1280 × 720, 5 fps (YUY2)",    "640 × 480, 30 fps (YUY2)",
                                   "640 × 480, 30 fps (MJPEG)",   "640 × 480, 15 fps (YUY2)",
                                   "640 × 480, 15 fps (MJPEG)",   "320 × 240, 30 fps (YUY2)",
                                   "320 × 240, 15 fps (YUY2)"};
    QTest::newRow("format list keeps the device's order")
        << "video/x-raw, format={ NV12, YUY2 }, width=320, height=240, framerate=30/1"
        << QStringList{"320 × 240, 30 fps (NV12)", "320 × 240, 30 fps (YUY2)"};
    // 50 is listed because it is the top of the range; 30, 25 and 15 lie inside it, 60 lies
    // outside, and the lower bound 10 is not listed.
    QTest::newRow("rate range: its maximum and common rates inside")
        << "video/x-raw, format=I420, width=640, height=480, framerate=[ 10/1, 50/1 ]"
        << QStringList{"640 × 480, 50 fps (I420)", "640 × 480, 30 fps (I420)",
                       "640 × 480, 25 fps (I420)", "640 × 480, 15 fps (I420)"};
    // 2147483647 is the largest int, so the range has no real upper limit and its maximum must not
    // appear as a rate.
    QTest::newRow("open rate range: common rates only")
        << "video/x-raw, format=I420, width=640, height=480, framerate=[ 0/1, 2147483647/1 ]"
        << QStringList{"640 × 480, 60 fps (I420)", "640 × 480, 30 fps (I420)",
                       "640 × 480, 25 fps (I420)", "640 × 480, 15 fps (I420)"};
    // Widths must be multiples of 32: 352 is 11 × 32 and 800 is 25 × 32, while 720 would be 22.5 ×
    // 32. The height must fit its own range too.
    QTest::newRow("size ranges: common sizes inside, step respected")
        << "video/x-raw, format=RGB, width=[ 320, 1024, 32 ], height=[ 240, 720 ], framerate=30/1"
        << QStringList{"800 × 600, 30 fps (RGB)", "640 × 480, 30 fps (RGB)",
                       "352 × 288, 30 fps (RGB)", "320 × 240, 30 fps (RGB)"};
    // 30000/1001 is 29.97003, which the label rounds to two decimals.
    QTest::newRow("fractional rate")
        << "video/x-raw, format=UYVY, width=720, height=480, framerate=30000/1001"
        << QStringList{"720 × 480, 29.97 fps (UYVY)"};
    QTest::newRow("no rate named")
        << "image/jpeg, width=640, height=480" << QStringList{"640 × 480 (MJPEG)"};
    // 60/2 equals 30/1, so the three rates given here are one mode.
    QTest::newRow("duplicates merged")
        << "image/jpeg, width=640, height=480, framerate=30/1; "
           "image/jpeg, width=640, height=480, framerate={ (fraction)30/1, (fraction)60/2 }"
        << QStringList{"640 × 480, 30 fps (MJPEG)"};
    QTest::newRow("other media and memories left out")
        << "video/x-h264, width=1920, height=1080, framerate=30/1; "
           "video/x-raw(memory:DMABuf), format=NV12, width=1920, height=1080, framerate=30/1; "
           "video/x-bayer, format=bggr, width=640, height=480, framerate=30/1; "
           "video/x-raw, format=GRAY8, width=640, height=480, framerate=30/1"
        << QStringList{"640 × 480, 30 fps (GRAY8)"};
    QTest::newRow("empty caps") << "EMPTY" << QStringList{};
    QTest::newRow("any caps") << "ANY" << QStringList{};
}

void TestCaptureMode::fromCaps() {
    QFETCH(QString, caps);
    QFETCH(QStringList, expected);
    QCOMPARE(labels(modesOf(caps.toUtf8().constData())), expected);
}

void TestCaptureMode::chooseDefault_data() {
    QTest::addColumn<QString>("caps");
    QTest::addColumn<QString>("expected");

    QTest::newRow("webcam: 640x480 raw over MJPEG") << WebcamCaps << "640 × 480, 30 fps (YUY2)";
    // 640 × 480 is 307,200 pixels. 800 × 600 is 172,800 away and 320 × 240 is 230,400 away, so the
    // larger size wins.
    QTest::newRow("nearest size in area")
        << "video/x-raw, format=YUY2, width=320, height=240, framerate=30/1; "
           "video/x-raw, format=YUY2, width=800, height=600, framerate=30/1; "
           "video/x-raw, format=YUY2, width=1920, height=1080, framerate=30/1"
        << "800 × 600, 30 fps (YUY2)";
    // 640 × 560 and 640 × 400 both differ from 640 × 480 by 51,200 pixels.
    QTest::newRow("equal distance goes to the smaller size")
        << "image/jpeg, width=640, height=560, framerate=30/1; "
           "image/jpeg, width=640, height=400, framerate=30/1"
        << "640 × 400, 30 fps (MJPEG)";
    // Rate is weighed before format: raw is preferred only when the rates are equal, as in the
    // webcam row.
    QTest::newRow("faster MJPEG beats slower raw")
        << "video/x-raw, format=YUY2, width=640, height=480, framerate=15/1; "
           "image/jpeg, width=640, height=480, framerate={ (fraction)30/1, (fraction)15/1 }"
        << "640 × 480, 30 fps (MJPEG)";
    // Size is weighed before rate: 10 fps at 640 × 480 beats 30 fps at 1280 × 720.
    QTest::newRow("slow size: its highest rate")
        << "video/x-raw, format=YUY2, width=640, height=480, framerate={ (fraction)5/1, "
           "(fraction)10/1 }; image/jpeg, width=1280, height=720, framerate=30/1"
        << "640 × 480, 10 fps (YUY2)";
    QTest::newRow("rate named beats none")
        << "video/x-raw, format=YUY2, width=640, height=480; "
           "video/x-raw, format=NV12, width=640, height=480, framerate=15/2"
        << "640 × 480, 7.5 fps (NV12)";
    QTest::newRow("nothing offered") << "EMPTY" << QString();
}

void TestCaptureMode::chooseDefault() {
    QFETCH(QString, caps);
    QFETCH(QString, expected);
    const CaptureMode chosen = CaptureMode::chooseDefault(modesOf(caps.toUtf8().constData()));
    // An empty expected text stands for "no mode", so validity is compared first and the label
    // only when there is a mode.
    QCOMPARE(chosen.isValid(), !expected.isEmpty());
    if (chosen.isValid()) {
        QCOMPARE(chosen.label(), expected);
    }
}

void TestCaptureMode::toCapsIsFixedAndRoundTrips_data() {
    QTest::addColumn<QString>("caps");
    QTest::newRow("webcam") << WebcamCaps;
    QTest::newRow("fractional rate")
        << "video/x-raw, format=UYVY, width=720, height=480, framerate=30000/1001";
    QTest::newRow("no rate named") << "image/jpeg, width=640, height=480";
}

// Every mode's caps must be fixed, accepted by the device's caps, and give back the same mode.
void TestCaptureMode::toCapsIsFixedAndRoundTrips() {
    QFETCH(QString, caps);
    // The device's caps stay referenced until after the loop, since every mode is intersected with
    // them.
    GstCaps* device = gst_caps_from_string(caps.toUtf8().constData());
    QVERIFY(device);
    const QList<CaptureMode> modes = CaptureMode::fromCaps(device);
    QVERIFY(!modes.isEmpty());
    for (const CaptureMode& mode : modes) {
        GstCaps* fixed = mode.toCaps();
        QVERIFY2(gst_caps_is_fixed(fixed), qPrintable(mode.label()));
        QVERIFY2(gst_caps_can_intersect(fixed, device), qPrintable(mode.label()));
        // Fixed caps hold a single value for each field, so reading them back must give exactly
        // one mode.
        const QList<CaptureMode> back = CaptureMode::fromCaps(fixed);
        gst_caps_unref(fixed);
        QCOMPARE(back.size(), 1);
        QVERIFY2(back.first() == mode, qPrintable(back.first().label() + " != " + mode.label()));
        QCOMPARE(mode.isJpeg(), mode.mediaType() == "image/jpeg");
    }
    gst_caps_unref(device);
    // A mode that was never filled in has no caps to offer and returns null.
    QVERIFY(CaptureMode().toCaps() == nullptr);
}

VISTREL_TEST_CLASS(TestCaptureMode, "settings_capture_mode");

#include "tst_capturemode.moc"
