#include "capture/gstreamer/DeviceCatalogue.h"

DeviceCatalogue::DeviceCatalogue() : monitor(gst_device_monitor_new()) {
    gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
}

DeviceCatalogue::~DeviceCatalogue() {
    clear();
    gst_object_unref(monitor);
}

void DeviceCatalogue::clear() {
    for (GstDevice* d : devices) {
        gst_object_unref(d);
    }
    devices.clear();
}

void DeviceCatalogue::refresh() {
    clear();
    // The monitor hides the devices of a provider that another provider covers (for example
    // v4l2 cameras that PipeWire also offers), so each camera is listed once.
    GList* list = gst_device_monitor_get_devices(monitor);
    for (GList* item = list; item != nullptr; item = item->next) {
        auto* d = GST_DEVICE(item->data);
        if (static_cast<int>(devices.size()) < MaxDevices) {
            devices.push_back(GST_DEVICE(gst_object_ref(d)));
        }
    }
    g_list_free_full(list, gst_object_unref);
}

QString DeviceCatalogue::name(int index) const {
    if (index < 0 || index >= count()) {
        return {};
    }
    gchar* text = gst_device_get_display_name(devices[static_cast<size_t>(index)]);
    QString result = QString::fromUtf8(text);
    g_free(text);
    return result;
}

GstDevice* DeviceCatalogue::device(int index) const {
    if (index < 0 || index >= count()) {
        return nullptr;
    }
    return GST_DEVICE(gst_object_ref(devices[static_cast<size_t>(index)]));
}
