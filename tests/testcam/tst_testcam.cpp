/*
 * Tests the scripted cameras of TestCamera through GStreamer's public interface: a device monitor
 * lists them, a device creates a source element, and a pipeline delivers its frames. A test first
 * replaces the shared script with setDevices(), then takes a device by its index from a Monitor
 * and usually runs it in a Pipeline. Small helpers reduce a sample to its size, rate, bytes or
 * centre colour for the comparisons. Because the script outlives a test, every test that looks at
 * cameras sets its own instead of relying on an earlier one.
 */
#include "Colours.h"
#include "TestCamera.h"
#include "TestCameraTypes.h"
#include "TestRunner.h"

#include <QTest>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/colorbalance.h>

#include <memory>

using namespace testcam;

// Lets the enum be the type of a test data column, as in failsOrEndsAfterFrames_data(). The macro
// has to stand at global scope, outside the namespace below.
Q_DECLARE_METATYPE(GstMessageType)

namespace {

// The camera draws its colours itself: they arrive within a conversion's rounding.
constexpr int CameraTolerance = 8;

// A device monitor on "Video/Source", like the program's device catalogue.
class Monitor {
public:
    Monitor() : m_monitor(gst_device_monitor_new()) {
        // The null caps leave the filter to the device class alone, so raw and JPEG cameras both
        // match.
        gst_device_monitor_add_filter(m_monitor, "Video/Source", nullptr);
    }
    ~Monitor() {
        // A monitor that was never started, or failed to start, must not be stopped; the tests use
        // both started and unstarted ones.
        if (m_started) {
            gst_device_monitor_stop(m_monitor);
        }
        gst_object_unref(m_monitor);
    }
    bool start() { return m_started = gst_device_monitor_start(m_monitor); }
    QStringList names() const {
        QStringList names;
        // Works without start() too: an unstarted monitor probes the providers for this call, a
        // started one returns the list it keeps up to date.
        GList* devices = gst_device_monitor_get_devices(m_monitor);
        for (GList* item = devices; item; item = item->next) {
            gchar* name = gst_device_get_display_name(GST_DEVICE(item->data));
            names << QString::fromUtf8(name);
            g_free(name);
        }
        // The caller owns the list and a reference to each device in it; the names were copied out
        // above.
        g_list_free_full(devices, gst_object_unref);
        return names;
    }
    QStringList providers() const {
        QStringList names;
        gchar** providers = gst_device_monitor_get_providers(m_monitor);
        for (gchar** p = providers; p && *p; ++p) {
            names << QString::fromUtf8(*p);
        }
        g_strfreev(providers);
        return names;
    }
    // The device at `index` of the monitor's list (full reference), or null.
    GstDevice* device(int index) const {
        GList* devices = gst_device_monitor_get_devices(m_monitor);
        // An index past the end gives null. The device needs a reference of its own before the
        // list below drops the one it holds.
        auto* device = static_cast<GstDevice*>(g_list_nth_data(devices, index));
        if (device) {
            gst_object_ref(device);
        }
        g_list_free_full(devices, gst_object_unref);
        return device;
    }

private:
    GstDeviceMonitor* m_monitor;
    bool m_started = false;
};

// A preview pipeline on a device: element ! mode ! videoconvert ! BGRx ! appsink. The sink
// keeps either the newest frame only, or every frame for counting.
class Pipeline {
public:
    Pipeline(GstDevice* device, const QString& mode, bool latestOnly = true) {
        // The launch line begins at the element named "mode", whose input stays open until the
        // source is linked to it. With Vga it starts "capsfilter caps=video/x-raw,format=YUY2,...
        // name=mode"; with an empty mode it is "identity name=mode", which leaves the choice to
        // the camera. sync=false hands frames over as they arrive instead of by their timestamps.
        // wait-on-eos=false lets the end of stream reach the bus while frames are still unread,
        // which a test that waits for the end before it counts depends on.
        const QString tail =
            QStringLiteral("%1 name=mode ! videoconvert ! capsfilter "
                           "caps=video/x-raw,format=BGRx ! appsink name=sink sync=false %2")
                .arg(mode.isEmpty() ? QStringLiteral("identity")
                                    : QStringLiteral("capsfilter caps=") + mode,
                     latestOnly ? QStringLiteral("max-buffers=1 drop=true")
                                : QStringLiteral("wait-on-eos=false"));
        GError* error = nullptr;
        m_pipeline = gst_parse_launch(tail.toUtf8().constData(), &error);
        if (error) {
            qFatal("%s", error->message);
        }
        source = gst_device_create_element(device, nullptr);
        // The bin takes over the new element's reference, so `source` is a borrowed pointer, valid
        // as long as the pipeline is. Adding comes before linking, because elements can only be
        // linked inside a common parent.
        gst_bin_add(GST_BIN(m_pipeline), source);
        GstElement* first = gst_bin_get_by_name(GST_BIN(m_pipeline), "mode");
        gst_element_link(source, first);
        gst_object_unref(first);
        // This lookup returns a reference, held until the destructor so that pull() can use the
        // sink.
        m_sink = gst_bin_get_by_name(GST_BIN(m_pipeline), "sink");
    }
    ~Pipeline() {
        // The pipeline has to reach the NULL state before its last reference goes: this stops the
        // streaming threads and lets the elements release what they hold.
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_object_unref(m_sink);
        gst_object_unref(m_pipeline);
    }
    GstStateChangeReturn play() { return gst_element_set_state(m_pipeline, GST_STATE_PLAYING); }
    using Sample = std::unique_ptr<GstSample, decltype(&gst_sample_unref)>;
    // The sample is null after `ms` without a frame, and also once the stream has ended and the
    // queue is empty. The pointer owns its sample and does not call the deleter for null.
    Sample pull(int ms = 3000) {
        return {gst_app_sink_try_pull_sample(GST_APP_SINK(m_sink), ms * GST_MSECOND),
                gst_sample_unref};
    }
    // The first error or end of stream on the bus within `ms`, or null.
    using Message = std::unique_ptr<GstMessage, decltype(&gst_message_unref)>;
    Message waitForEnd(int ms) {
        GstBus* bus = gst_element_get_bus(m_pipeline);
        // Messages of other types that come first are taken off the bus and dropped. With `ms` 0
        // only what is already there counts.
        GstMessage* message = gst_bus_timed_pop_filtered(
            bus, ms * GST_MSECOND, GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
        gst_object_unref(bus);
        return {message, gst_message_unref};
    }

    GstElement* source = nullptr;

private:
    GstElement* m_pipeline = nullptr;
    GstElement* m_sink = nullptr;
};

QSize sizeOf(GstSample* sample) {
    // A sample's caps describe one fixed format, so the first structure is the whole description.
    const GstStructure* s = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
    int width = 0;
    int height = 0;
    gst_structure_get_int(s, "width", &width);
    gst_structure_get_int(s, "height", &height);
    return {width, height};
}

int fpsOf(GstSample* sample) {
    const GstStructure* s = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
    int num = 0;
    int den = 1;
    gst_structure_get_fraction(s, "framerate", &num, &den);
    // Whole frames per second, rounded down: 15/1 gives 15, while 30000/1001 would give 29.
    return num / den;
}

QByteArray bytesOf(GstSample* sample) {
    GstMapInfo map;
    gst_buffer_map(gst_sample_get_buffer(sample), &map, GST_MAP_READ);
    // This constructor copies the data, so the result stays valid after the buffer is unmapped and
    // the sample released.
    QByteArray bytes(reinterpret_cast<const char*>(map.data), int(map.size));
    gst_buffer_unmap(gst_sample_get_buffer(sample), &map);
    return bytes;
}

// The colour at the centre of a BGRx frame; invalid without a frame.
QColor centreOf(GstSample* sample) {
    if (!sample) {
        return {};
    }
    const QSize size = sizeOf(sample);
    const QByteArray bytes = bytesOf(sample);
    // BGRx rows have no padding at four bytes a pixel, so a row is width * 4 bytes. For 640x480
    // the centre is (240 * 640 + 320) * 4 = 615680.
    const int at = (size.height() / 2 * size.width() + size.width() / 2) * 4;
    // The bytes lie in the order blue, green, red, unused, hence red at offset 2.
    return QColor(quint8(bytes[at + 2]), quint8(bytes[at + 1]), quint8(bytes[at]));
}

DeviceScript solid(const QColor& colour, QList<QSize> sizes = {QSize(640, 480)}) {
    DeviceScript script;
    script.colour = colour;
    script.sizes = sizes;
    return script;
}

DeviceScript faulty(Fault fault, int after = 0) {
    DeviceScript script;
    script.fault = fault;
    script.faultAfterFrames = after;
    return script;
}

// The size is the one solid() gives by default. A mode that the camera does not offer would fail
// to negotiate, and no frame would arrive.
const QString Vga = QStringLiteral("video/x-raw,format=YUY2,width=640,height=480,framerate=30/1");

} // namespace

class TestTestCamera : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        gst_init(nullptr, nullptr);
        TestCamera::install();
        // Installing again has to leave a single provider: listsScriptedDevicesInOrder() compares
        // the monitor's providers with a list of one.
        TestCamera::install();
    }

    void listsScriptedDevicesInOrder_data() {
        QTest::addColumn<QStringList>("names");
        QTest::newRow("none") << QStringList();
        QTest::newRow("one") << QStringList{"Test camera"};
        QTest::newRow("two") << QStringList{"Front camera", "Back camera"};
        // Eleven names tell script order from text order, in which "Camera 10" would come before
        // "Camera 2".
        QStringList eleven;
        for (int i = 0; i < 11; ++i) {
            eleven << QStringLiteral("Camera %1").arg(i);
        }
        QTest::newRow("eleven") << eleven;
    }
    void listsScriptedDevicesInOrder() {
        QFETCH(QStringList, names);
        QList<DeviceScript> scripts;
        for (const QString& name : names) {
            scripts << DeviceScript{.name = name};
        }
        TestCamera::setDevices(scripts);
        Monitor monitor;
        // Before start() this goes through the provider's probing, afterwards through the list the
        // started monitor keeps; both have to give the script's order.
        QCOMPARE(monitor.names(), names);
        QVERIFY(monitor.start());
        QCOMPARE(monitor.providers(), QStringList{"vistreltestcamprovider"});
        QCOMPARE(monitor.names(), names);

        // A started monitor follows a new script at once.
        QList<DeviceScript> reversed(scripts.rbegin(), scripts.rend());
        // The row "two" becomes "Back camera", "Front camera", "Late camera", which tests a
        // changed order and an added device together. For "none" only the late camera remains.
        QStringList reversedNames(names.rbegin(), names.rend());
        reversed << DeviceScript{.name = "Late camera"};
        reversedNames << "Late camera";
        TestCamera::setDevices(reversed);
        // Compared without waiting, so the change has to be visible by the time setDevices()
        // returns.
        QCOMPARE(monitor.names(), reversedNames);
    }

    void announcesClassAndModes() {
        TestCamera::setDevices({solid(Qt::red, {QSize(640, 480), QSize(320, 240)})});
        Monitor monitor;
        GstDevice* device = monitor.device(0);
        QVERIFY(device);
        gchar* deviceClass = gst_device_get_device_class(device);
        QCOMPARE(QString::fromUtf8(deviceClass), "Video/Source");
        g_free(deviceClass);
        GstCaps* caps = gst_device_get_caps(device);
        GstCaps* expected = gst_caps_from_string(
            "video/x-raw,format=YUY2,width=640,height=480,framerate=30/1,pixel-aspect-ratio=1/1; "
            "video/x-raw,format=YUY2,width=320,height=240,framerate=30/1,pixel-aspect-ratio=1/1");
        // Strict equality also compares the order of the structures, so the modes have to be
        // announced in the order of the script's sizes.
        QVERIFY(gst_caps_is_strictly_equal(caps, expected));
        gst_caps_unref(expected);
        gst_caps_unref(caps);
        gst_object_unref(device);
    }

    void deliversScriptedFrames_data() {
        QTest::addColumn<DeviceScript>("script");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("fps");
        QTest::newRow("red vga") << solid(Qt::red) << Vga << QSize(640, 480) << 30;
        QTest::newRow("green, second mode")
            << solid(Qt::green, {QSize(640, 480), QSize(320, 240)})
            << "video/x-raw,format=YUY2,width=320,height=240,framerate=30/1" << QSize(320, 240)
            << 30;
        // This mode names no frame rate, so the 30 expected here has to come from the camera.
        QTest::newRow("blue 720p")
            << solid(Qt::blue, {QSize(1280, 720)})
            << "video/x-raw,format=YUY2,width=1280,height=720" << QSize(1280, 720) << 30;
        // Size and rate both differ from the other rows: with no mode asked for, the first size
        // has to win over 640x480, and the rate has to follow the script's fps.
        DeviceScript slow = solid(QColor(200, 150, 40), {QSize(320, 240), QSize(640, 480)});
        slow.fps = 15;
        QTest::newRow("no mode asked: first mode") << slow << QString() << QSize(320, 240) << 15;
    }
    void deliversScriptedFrames() {
        QFETCH(DeviceScript, script);
        QFETCH(QString, mode);
        QFETCH(QSize, size);
        QFETCH(int, fps);
        // The camera under test stands at index 1, so an element made for the wrong device shows
        // in the two counters below as well as in the picture.
        TestCamera::setDevices({DeviceScript{.name = "Other"}, script});
        Monitor monitor;
        GstDevice* device = monitor.device(1);
        Pipeline pipeline(device, mode);
        gst_object_unref(device);
        QCOMPARE(TestCamera::elementsCreated(1), 1);
        QCOMPARE(TestCamera::elementsCreated(0), 0);
        // A successful start may also be reported as asynchronous or as live without preroll, so
        // the test only rules out failure.
        QCOMPARE_NE(pipeline.play(), GST_STATE_CHANGE_FAILURE);
        auto sample = pipeline.pull();
        QVERIFY(sample);
        QCOMPARE(sizeOf(sample.get()), size);
        QCOMPARE(fpsOf(sample.get()), fps);
        QVERIFY2(nearColour(centreOf(sample.get()), script.colour, CameraTolerance),
                 qPrintable(centreOf(sample.get()).name()));
    }

    // An MJPEG camera offers image/jpeg modes and sends whole JPEG frames of a moving picture,
    // which GStreamer's own decoder decodes at the camera's size.
    void mjpegCameraSendsMovingJpegFrames() {
        TestCamera::setDevices({DeviceScript{.picture = Picture::Moving,
                                             .sizes = {QSize(1280, 720)},
                                             .format = QStringLiteral("MJPG")}});
        Monitor monitor;
        GstDevice* device = monitor.device(0);
        GstCaps* modes = gst_device_get_caps(device);
        QCOMPARE(gst_structure_get_name(gst_caps_get_structure(modes, 0)), "image/jpeg");
        gst_caps_unref(modes);
        GstElement* pipeline =
            gst_parse_launch("jpegdec name=decoder ! videoconvert ! video/x-raw,format=BGRx ! "
                             "appsink name=sink sync=false wait-on-eos=false",
                             nullptr);
        // The pipeline is built by hand because the helper class puts a raw mode and no decoder
        // behind the source.
        GstElement* source = gst_device_create_element(device, nullptr);
        gst_object_unref(device);
        gst_bin_add(GST_BIN(pipeline), source);
        GstElement* decoder = gst_bin_get_by_name(GST_BIN(pipeline), "decoder");
        QVERIFY(gst_element_link(source, decoder));
        gst_object_unref(decoder);
        GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
        QCOMPARE_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
        GstSample* first = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 3 * GST_SECOND);
        GstSample* second = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 3 * GST_SECOND);
        // The results are reduced to plain values and the pipeline is torn down before they are
        // checked: a failing check returns from the function at once and would leave the pipeline
        // running and its references held.
        const bool both = first != nullptr && second != nullptr;
        const QSize size = both ? sizeOf(first) : QSize();
        const bool moved = both && bytesOf(first) != bytesOf(second);
        for (GstSample* sample : {first, second}) {
            if (sample != nullptr) {
                gst_sample_unref(sample);
            }
        }
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(sink);
        gst_object_unref(pipeline);
        QVERIFY(both);
        QCOMPARE(size, QSize(1280, 720));
        QVERIFY(moved);
    }

    void movingPictureMoves() {
        TestCamera::setDevices({DeviceScript{.picture = Picture::Moving}});
        Monitor monitor;
        GstDevice* device = monitor.device(0);
        // With every frame kept, the two pulls return successive frames rather than whichever was
        // newest.
        Pipeline pipeline(device, Vga, false);
        gst_object_unref(device);
        QCOMPARE_NE(pipeline.play(), GST_STATE_CHANGE_FAILURE);
        auto first = pipeline.pull();
        auto second = pipeline.pull();
        QVERIFY(first && second);
        QCOMPARE_NE(bytesOf(first.get()), bytesOf(second.get()));
    }

    void setColourChangesRunningPicture() {
        TestCamera::setDevices({solid(Qt::red), solid(Qt::green)});
        Monitor monitor;
        GstDevice* device = monitor.device(0);
        Pipeline pipeline(device, Vga);
        gst_object_unref(device);
        QCOMPARE_NE(pipeline.play(), GST_STATE_CHANGE_FAILURE);
        // The temporary sample lives until the end of the whole expression, long enough for
        // centreOf() to read it.
        QVERIFY(nearColour(centreOf(pipeline.pull().get()), Qt::red, CameraTolerance));
        TestCamera::setColour(0, Qt::blue);
        // Frames drawn in the old colour may still be on their way, so the check repeats, with a
        // newly pulled frame each time, until blue arrives.
        QTRY_VERIFY(nearColour(centreOf(pipeline.pull().get()), Qt::blue, CameraTolerance));
    }

    void colourBalanceChangesPicture() {
        TestCamera::setDevices({solid(QColor(100, 100, 100))});
        Monitor monitor;
        GstDevice* device = monitor.device(0);
        Pipeline pipeline(device, Vga);
        gst_object_unref(device);
        // The source is a bin, and the element that offers the colour balance is looked up inside
        // it. The lookup returns a reference, released at the end of the test.
        GstElement* balanced =
            gst_bin_get_by_interface(GST_BIN(pipeline.source), GST_TYPE_COLOR_BALANCE);
        QVERIFY(balanced);
        GstColorBalance* balance = GST_COLOR_BALANCE(balanced);
        GstColorBalanceChannel* brightness = nullptr;
        // The channel list belongs to the element and is not freed here.
        for (const GList* item = gst_color_balance_list_channels(balance); item;
             item = item->next) {
            auto* channel = GST_COLOR_BALANCE_CHANNEL(item->data);
            if (QString::fromUtf8(channel->label).contains("BRIGHTNESS", Qt::CaseInsensitive)) {
                brightness = channel;
            }
        }
        QVERIFY(brightness);
        QCOMPARE_NE(pipeline.play(), GST_STATE_CHANGE_FAILURE);
        const int before = centreOf(pipeline.pull().get()).lightness();
        gst_color_balance_set_value(balance, brightness, brightness->max_value);
        // For the grey of 100 the lightness starts near 100, so it has to rise above about 160.
        // That is far beyond the rounding tolerance, and the retry lets frames with the old
        // setting pass.
        QTRY_VERIFY(centreOf(pipeline.pull().get()).lightness() > before + 60);
        gst_object_unref(balanced);
    }

    void refusingCameraFailsToStart() {
        TestCamera::setDevices({faulty(Fault::RefuseStart)});
        Monitor monitor;
        GstDevice* device = monitor.device(0);
        Pipeline pipeline(device, Vga);
        gst_object_unref(device);
        // The refusal has to show in the state change itself, not only later as a message on the
        // bus.
        QCOMPARE(pipeline.play(), GST_STATE_CHANGE_FAILURE);
        auto message = pipeline.waitForEnd(1000);
        QVERIFY(message);
        GError* error = nullptr;
        // The parsed error is a copy that the test owns, separate from the message.
        gst_message_parse_error(message.get(), &error, nullptr);
        QVERIFY(g_error_matches(error, GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_BUSY));
        QCOMPARE(QString::fromUtf8(error->message), "Device is busy");
        g_error_free(error);
    }

    void silentCameraDeliversNothing() {
        TestCamera::setDevices({faulty(Fault::NoFrames)});
        Monitor monitor;
        GstDevice* device = monitor.device(0);
        Pipeline pipeline(device, Vga);
        gst_object_unref(device);
        QCOMPARE_NE(pipeline.play(), GST_STATE_CHANGE_FAILURE);
        // At the 30 frames per second asked for, 400 ms would have brought about twelve frames.
        QVERIFY(!pipeline.pull(400));
        // The camera has to be silent in this respect too: no error and no end of stream is
        // waiting on the bus.
        QVERIFY(!pipeline.waitForEnd(0));
    }

    void failsOrEndsAfterFrames_data() {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<int>("frames");
        QTest::addColumn<GstMessageType>("end");
        QTest::newRow("error after 3") << Fault::ErrorAfterFrames << 3 << GST_MESSAGE_ERROR;
        QTest::newRow("error at once") << Fault::ErrorAfterFrames << 0 << GST_MESSAGE_ERROR;
        QTest::newRow("end after 5") << Fault::EndAfterFrames << 5 << GST_MESSAGE_EOS;
    }
    void failsOrEndsAfterFrames() {
        QFETCH(Fault, fault);
        QFETCH(int, frames);
        QFETCH(GstMessageType, end);
        TestCamera::setDevices({faulty(fault, frames)});
        Monitor monitor;
        GstDevice* device = monitor.device(0);
        // Every frame is kept for the count below; a sink that holds only the newest would give
        // one at most.
        Pipeline pipeline(device, Vga, false);
        gst_object_unref(device);
        QCOMPARE_NE(pipeline.play(), GST_STATE_CHANGE_FAILURE);
        // The end is awaited before anything is pulled, so the frames delivered up to then are all
        // waiting in the sink.
        auto message = pipeline.waitForEnd(5000);
        QVERIFY(message);
        QCOMPARE(GST_MESSAGE_TYPE(message.get()), end);
        int delivered = 0;
        // A pull with no waiting time returns null as soon as the sink is empty: "end after 5"
        // yields five samples and then null.
        while (pipeline.pull(0)) {
            ++delivered;
        }
        QCOMPARE(delivered, frames);
    }

    void unplugRemovesDeviceAndStopsItsElement() {
        TestCamera::setDevices({DeviceScript{.name = "Kept"}, DeviceScript{.name = "Pulled"}});
        Monitor monitor;
        QVERIFY(monitor.start());
        // The reference is kept past the unplugging, since the monitor no longer lists the device
        // when the second pipeline needs it.
        GstDevice* device = monitor.device(1);
        Pipeline pipeline(device, Vga);
        QCOMPARE_NE(pipeline.play(), GST_STATE_CHANGE_FAILURE);
        // A first frame proves that the camera was running before it is pulled.
        QVERIFY(pipeline.pull());

        TestCamera::unplug(1);
        QCOMPARE(monitor.names(), QStringList{"Kept"});
        auto message = pipeline.waitForEnd(2000);
        QVERIFY(message);
        QCOMPARE(GST_MESSAGE_TYPE(message.get()), GST_MESSAGE_ERROR);

        // The pulled camera's elements no longer start.
        Pipeline again(device, Vga);
        gst_object_unref(device);
        QCOMPARE(again.play(), GST_STATE_CHANGE_FAILURE);
    }
};

VISTREL_TEST_CLASS(TestTestCamera, "testcam_devices");
#include "tst_testcam.moc"
