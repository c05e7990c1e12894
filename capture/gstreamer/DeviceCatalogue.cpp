#include "capture/gstreamer/DeviceCatalogue.h"

#include "capture/gstreamer/CameraProviders.h"

namespace {

// A monitor on the machine's video sources, without the providers that cannot have a camera
// now (they would only make every listing wait).
GstRef<GstDeviceMonitor> videoSourceMonitor() {
    CameraProviders::leaveOutUnreachable();
    CameraProviders::reportMissingV4l2();
    auto monitor = GstRef<GstDeviceMonitor>::adoptFloating(gst_device_monitor_new());
    gst_device_monitor_add_filter(monitor.get(), "Video/Source", nullptr);
    return monitor;
}

} // namespace

DeviceCatalogue::DeviceCatalogue() : m_monitor(videoSourceMonitor()) {}

std::unique_ptr<DeviceCatalogue> DeviceCatalogue::none() {
    return std::unique_ptr<DeviceCatalogue>(new DeviceCatalogue(NoMonitor{}));
}

QStringList DeviceCatalogue::providers() const {
    QStringList names;
    if (!m_monitor) {
        return names;
    }
    gchar** list = gst_device_monitor_get_providers(m_monitor.get());
    for (gchar** name = list; name != nullptr && *name != nullptr; ++name) {
        names << QString::fromUtf8(*name);
    }
    g_strfreev(list);
    return names;
}

void DeviceCatalogue::refresh() {
    m_devices.clear();
    if (!m_monitor) {
        return;
    }
    // The monitor hides the devices of a provider that another provider covers (for example
    // v4l2 cameras that PipeWire also offers), so each camera is listed once.
    GList* list = gst_device_monitor_get_devices(m_monitor.get());
    for (GList* item = list; item != nullptr; item = item->next) {
        GstRef<GstDevice> device = GstRef<GstDevice>::adopt(GST_DEVICE(item->data));
        if (count() < MaxDevices) {
            m_devices.push_back(std::move(device));
        }
    }
    g_list_free(list); // the list's references went to the holders above
}

QString DeviceCatalogue::name(int index) const {
    const GstRef<GstDevice> found = device(index);
    if (!found) {
        return {};
    }
    gchar* text = gst_device_get_display_name(found.get());
    QString result = QString::fromUtf8(text);
    g_free(text);
    return result;
}

GstRef<GstDevice> DeviceCatalogue::device(int index) const {
    if (index < 0 || index >= count()) {
        return {};
    }
    return m_devices[static_cast<size_t>(index)];
}
