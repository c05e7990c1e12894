/*
 * Puts a scripted test camera behind the capture backend and hands the benchmarks its device,
 * default caps and JPEG frames. install() comes first, since it initialises GStreamer, on which
 * the device monitor depends; use() then sets a single camera as the device list, and device() and
 * jpegFrames() look it up afresh at each call.
 */
#include "BenchCamera.h"

#include "CameraSlot.h"
#include "TestCamera.h"
#include "TestCameraDevice.h"
#include "capture/api/CaptureBackend.h"
#include "capture/gstreamer/GstCaptureBackend.h"
#include "capture/settings/CaptureMode.h"

void BenchCamera::install() {
    gst_init(nullptr, nullptr);
    testcam::TestCamera::install();
    // Static, so that the pointer handed over stays valid after the call returns.
    static GstCaptureBackend backend;
    CaptureBackend::install(&backend);
}

void BenchCamera::use(QSize size, const QString& format) {
    testcam::DeviceScript script;
    script.name = QStringLiteral("Bench camera");
    script.picture = testcam::Picture::Moving;
    script.sizes = {size};
    script.format = format;
    script.fps = 30;
    testcam::TestCamera::setDevices({script});
}

GstDevice* BenchCamera::device() {
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
    GList* devices = gst_device_monitor_get_devices(monitor);
    // Takes a reference of its own before the list, which owns one for each device, is freed.
    GstDevice* first = devices != nullptr ? GST_DEVICE(gst_object_ref(devices->data)) : nullptr;
    g_list_free_full(devices, gst_object_unref);
    gst_object_unref(monitor);
    return first;
}

GstCaps* BenchCamera::defaultCaps(GstDevice* device) {
    GstCaps* caps = gst_device_get_caps(device);
    const CaptureMode mode = CaptureMode::chooseDefault(CaptureMode::fromCaps(caps));
    gst_caps_unref(caps);
    return mode.toCaps();
}

QList<QByteArray> BenchCamera::jpegFrames() {
    GstDevice* camera = device();
    if (camera == nullptr) {
        return {};
    }
    const std::shared_ptr<testcam::CameraSlot> slot = testcam::TestCameraDevice::slot(camera);
    gst_object_unref(camera);
    return slot && slot->sendsJpeg() ? slot->jpegFrames() : QList<QByteArray>();
}
