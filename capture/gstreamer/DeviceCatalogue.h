#pragma once
#include <gst/gst.h>

#include <QString>
#include <vector>

// The video sources of the machine, as one snapshot of a GStreamer device monitor on
// "Video/Source". The snapshot is taken anew by refresh(); lookups by index read it.
class DeviceCatalogue {
public:
    static constexpr int MaxDevices = 10;

    DeviceCatalogue();
    ~DeviceCatalogue();
    DeviceCatalogue(const DeviceCatalogue&) = delete;
    DeviceCatalogue& operator=(const DeviceCatalogue&) = delete;

    void refresh();
    int count() const { return static_cast<int>(devices.size()); }
    QString name(int index) const;
    // A new reference to the device at index, or nullptr.
    GstDevice* device(int index) const;

private:
    void clear();

    GstDeviceMonitor* monitor = nullptr;
    std::vector<GstDevice*> devices;
};
