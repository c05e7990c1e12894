#pragma once
#include "capture/gstref/GstRef.h"

#include <gst/gst.h>

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// The video sources of the machine, as one snapshot of a GStreamer device monitor on
// "Video/Source". The snapshot is taken anew by refresh(); lookups by index read it.
class DeviceCatalogue {
public:
    static constexpr int MaxDevices = 10;

    DeviceCatalogue();
    // A catalogue that lists no cameras and asks GStreamer nothing, for a backend that gave up
    // waiting for GStreamer's start: GStreamer may not be used while it still starts.
    static std::unique_ptr<DeviceCatalogue> none();

    void refresh();
    // The names of the device providers the monitor asks.
    QStringList providers() const;
    int count() const { return static_cast<int>(m_devices.size()); }
    QString name(int index) const;
    // The device at index, or none.
    GstRef<GstDevice> device(int index) const;

private:
    struct NoMonitor {};
    explicit DeviceCatalogue(NoMonitor) {}

    GstRef<GstDeviceMonitor> m_monitor;
    std::vector<GstRef<GstDevice>> m_devices;
};
