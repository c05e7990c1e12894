/*
 * Keeps one process-wide list of camera slots and a list of existing provider objects, and turns a
 * change of the first into devices added to or removed from the second. GStreamer comes in through
 * probe, start and stop, the program through setDevices, slotAt and unplug, and both sides lock
 * the same mutex. A provider is listed from init to finalize, but receives changes just between
 * start and stop.
 */
#include "TestCameraProvider.h"

#include "CameraSlot.h"
#include "TestCameraDevice.h"

#include <QMutex>
#include <QMutexLocker>

namespace testcam {
namespace {

// The base struct has to stay first, because GObject casts use one address for both types.
struct VistrelTestCamProvider {
    GstDeviceProvider parent;
    bool started; // guarded by the list's mutex
};

struct VistrelTestCamProviderClass {
    GstDeviceProviderClass parent;
};

// The scripted cameras and the providers that announce them. Providers are listed without a
// reference: each one removes itself when finalized.
struct CameraList {
    // Not recursive: devicesFor, announce and withdraw run while a caller holds it, so they must
    // not lock it themselves.
    QMutex mutex;
    QList<std::shared_ptr<CameraSlot>> cameras;
    QList<VistrelTestCamProvider*> providers;
};

CameraList& cameraList() {
    static CameraList list;
    return list;
}

G_DEFINE_TYPE(VistrelTestCamProvider, vistrel_test_cam_provider, GST_TYPE_DEVICE_PROVIDER)

VistrelTestCamProvider* asProvider(gpointer object) {
    return G_TYPE_CHECK_INSTANCE_CAST(object, TestCameraProvider::type(), VistrelTestCamProvider);
}

// Devices in script order.
GList* devicesFor(const QList<std::shared_ptr<CameraSlot>>& cameras) {
    GList* devices = nullptr;
    for (const auto& slot : cameras) {
        devices = g_list_append(devices, TestCameraDevice::create(slot));
    }
    return devices;
}

// Providers get devices requested for them separately, so withdraw recognises a device by its
// slot, not by its pointer.
void announce(GstDeviceProvider* provider, const QList<std::shared_ptr<CameraSlot>>& cameras) {
    for (const auto& slot : cameras) {
        gst_device_provider_device_add(provider, TestCameraDevice::create(slot));
    }
}

// Removes the provider's devices whose slot `gone` selects.
template <typename Predicate> void withdraw(GstDeviceProvider* provider, Predicate gone) {
    // For a started provider this is a copied list with a reference on each device, so removing
    // devices during the walk does not disturb it. For one that is not started it would call
    // probe, which locks the mutex the callers already hold; hence their check of `started`.
    GList* devices = gst_device_provider_get_devices(provider);
    for (GList* item = devices; item; item = item->next) {
        GstDevice* device = GST_DEVICE(item->data);
        if (gone(TestCameraDevice::slot(device))) {
            gst_device_provider_device_remove(provider, device);
        }
    }
    g_list_free_full(devices, gst_object_unref);
}

GList* probe(GstDeviceProvider*) {
    CameraList& list = cameraList();
    QMutexLocker lock(&list.mutex);
    return devicesFor(list.cameras);
}

gboolean start(GstDeviceProvider* provider) {
    CameraList& list = cameraList();
    QMutexLocker lock(&list.mutex);
    // Flag and announcement change under one lock, so setDevices and unplug either skip this
    // provider or find its cameras announced.
    asProvider(provider)->started = true;
    announce(provider, list.cameras);
    return TRUE;
}

// Leaves the devices alone: the base class drops them after this returns, and removing them
// here would deadlock a device monitor that is stopping.
void stop(GstDeviceProvider* provider) {
    CameraList& list = cameraList();
    QMutexLocker lock(&list.mutex);
    asProvider(provider)->started = false;
}

void vistrel_test_cam_provider_init(VistrelTestCamProvider* self) {
    CameraList& list = cameraList();
    QMutexLocker lock(&list.mutex);
    self->started = false;
    // A counted reference here would keep the provider alive, and finalize, which takes it out
    // again, would not run.
    list.providers.append(self);
}

void finalize(GObject* object) {
    {
        // The pointer must leave the list before the base class tears the object down, or
        // setDevices could reach a dying provider.
        CameraList& list = cameraList();
        QMutexLocker lock(&list.mutex);
        list.providers.removeAll(asProvider(object));
    }
    G_OBJECT_CLASS(vistrel_test_cam_provider_parent_class)->finalize(object);
}

void vistrel_test_cam_provider_class_init(VistrelTestCamProviderClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = finalize;
    GstDeviceProviderClass* providerClass = GST_DEVICE_PROVIDER_CLASS(klass);
    providerClass->probe = probe;
    providerClass->start = start;
    providerClass->stop = stop;
    gst_device_provider_class_set_static_metadata(providerClass, "Vistrel test camera provider",
                                                  "Video/Source", "Lists the scripted test cameras",
                                                  "Vistrel developers");
}

} // namespace

GType TestCameraProvider::type() {
    return vistrel_test_cam_provider_get_type();
}

void TestCameraProvider::setDevices(const QList<DeviceScript>& scripts) {
    QList<std::shared_ptr<CameraSlot>> cameras;
    for (const DeviceScript& script : scripts) {
        cameras.append(std::make_shared<CameraSlot>(script));
    }
    CameraList& list = cameraList();
    QMutexLocker lock(&list.mutex);
    list.cameras = cameras;
    for (VistrelTestCamProvider* provider : list.providers) {
        if (provider->started) {
            GstDeviceProvider* base = GST_DEVICE_PROVIDER(provider);
            // New slots are made on each call, so even an unchanged script replaces its devices:
            // going from A, B to B, C removes A and B, then adds B and C.
            withdraw(base, [](const std::shared_ptr<CameraSlot>&) { return true; });
            announce(base, cameras);
        }
    }
}

std::shared_ptr<CameraSlot> TestCameraProvider::slotAt(int index) {
    CameraList& list = cameraList();
    QMutexLocker lock(&list.mutex);
    return list.cameras.value(index);
}

void TestCameraProvider::unplug(int index) {
    CameraList& list = cameraList();
    QMutexLocker lock(&list.mutex);
    if (index < 0 || index >= list.cameras.size()) {
        return;
    }
    // Later cameras move down: after unplug(0) on A, B, C, index 0 is B. The slot is marked before
    // its devices go, so whoever reacts to the removal finds it unplugged.
    const std::shared_ptr<CameraSlot> slot = list.cameras.takeAt(index);
    slot->unplug();
    for (VistrelTestCamProvider* provider : list.providers) {
        if (provider->started) {
            withdraw(GST_DEVICE_PROVIDER(provider),
                     [&slot](const std::shared_ptr<CameraSlot>& s) { return s == slot; });
        }
    }
}

} // namespace testcam
