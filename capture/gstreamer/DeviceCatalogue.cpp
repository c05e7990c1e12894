#include "capture/gstreamer/DeviceCatalogue.h"

#include "capture/gstreamer/CameraProviders.h"

#include <QRegularExpression>

#include <algorithm>
#include <climits>

namespace {

// The number N of a camera's V4L2 node /dev/videoN; INT_MAX for a camera without one.
int nodeNumber(GstDevice* device) {
    GstStructure* found = gst_device_get_properties(device);
    const char* path = found != nullptr ? gst_structure_get_string(found, "device.path") : nullptr;
    static const QRegularExpression VideoNode(QStringLiteral("^/dev/video(\\d+)$"));
    const QRegularExpressionMatch match = VideoNode.match(QString::fromUtf8(path));
    bool ok = false;
    const int number = match.hasMatch() ? match.captured(1).toInt(&ok) : 0;
    if (found != nullptr) {
        gst_structure_free(found);
    }
    return ok ? number : INT_MAX;
}

// A monitor on the machine's video sources, without the providers that cannot have a camera
// now (they would only make every listing wait).
GstRef<GstDeviceMonitor> videoSourceMonitor() {
    CameraProviders::leaveOutUnreachable();
    CameraProviders::reportMissingV4l2();
    auto monitor = GstRef<GstDeviceMonitor>::adopt(gst_device_monitor_new());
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
        m_devices.push_back(GstRef<GstDevice>::adopt(GST_DEVICE(item->data)));
    }
    g_list_free(list); // the list's references went to the holders above
    // The V4L2 provider lists a machine's cameras last node first: they are put in the order
    // of their nodes, so that the first camera is the system's first, /dev/video0 on most
    // machines, whichever provider lists it.
    std::stable_sort(m_devices.begin(), m_devices.end(),
                     [](const GstRef<GstDevice>& a, const GstRef<GstDevice>& b) {
                         return nodeNumber(a.get()) < nodeNumber(b.get());
                     });
    if (m_devices.size() > std::size_t(MaxDevices)) {
        m_devices.resize(MaxDevices);
    }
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
