#include "TestCamera.h"

#include "CameraSlot.h"
#include "TestCameraProvider.h"
#include "TestCameraSource.h"

#include <gst/gst.h>

#include <cstring>

namespace testcam {
namespace {

bool isVideoProvider(GstPluginFeature* feature) {
    const gchar* klass = gst_device_provider_factory_get_metadata(
        GST_DEVICE_PROVIDER_FACTORY(feature), GST_ELEMENT_METADATA_KLASS);
    return klass && std::strstr(klass, "Video");
}

// Removes every device provider that could announce a video device, so that only the test
// cameras are seen, whatever the machine has (V4L2, PipeWire, libcamera, ...). This also drops
// the test camera plugin module's features if the registry knows it, which keeps its second copy
// of these types out of the process.
void removeOtherVideoProviders(GstRegistry* registry) {
    GList* features = gst_registry_get_feature_list(registry, GST_TYPE_DEVICE_PROVIDER_FACTORY);
    for (GList* item = features; item; item = item->next) {
        GstPluginFeature* feature = GST_PLUGIN_FEATURE(item->data);
        if (isVideoProvider(feature)) {
            gst_registry_remove_feature(registry, feature);
        }
    }
    gst_plugin_feature_list_free(features);
    if (GstPluginFeature* plugged =
            gst_registry_lookup_feature(registry, TestCameraSource::FactoryName)) {
        gst_registry_remove_feature(registry, plugged);
        gst_object_unref(plugged);
    }
}

// The test camera's provider and source element, registered in this process.
void registerTestCamera() {
    gst_element_register(nullptr, TestCameraSource::FactoryName, GST_RANK_NONE,
                         TestCameraSource::type());
    gst_device_provider_register(nullptr, TestCameraProvider::FactoryName, GST_RANK_PRIMARY,
                                 TestCameraProvider::type());
}

} // namespace

void TestCamera::install() {
    static const bool Installed = [] {
        removeOtherVideoProviders(gst_registry_get());
        registerTestCamera();
        return true;
    }();
    Q_UNUSED(Installed);
}

void TestCamera::installBesideTheMachines() {
    static const bool Installed = [] {
        registerTestCamera();
        return true;
    }();
    Q_UNUSED(Installed);
}

void TestCamera::setDevices(const QList<DeviceScript>& scripts) {
    TestCameraProvider::setDevices(scripts);
}

void TestCamera::setColour(int index, const QColor& colour) {
    if (const auto slot = TestCameraProvider::slotAt(index)) {
        slot->setColour(colour);
    }
}

void TestCamera::unplug(int index) {
    TestCameraProvider::unplug(index);
}

DeviceScript TestCamera::demonstrationCamera() {
    DeviceScript camera;
    camera.picture = Picture::Moving;
    camera.sizes = {QSize(640, 480), QSize(320, 240), QSize(1280, 720)};
    return camera;
}

void TestCamera::setBusy(int index, bool busy) {
    if (const auto slot = TestCameraProvider::slotAt(index)) {
        slot->setBusy(busy);
    }
}

int TestCamera::elementsCreated(int index) {
    const auto slot = TestCameraProvider::slotAt(index);
    return slot ? slot->elementsCreated() : 0;
}

} // namespace testcam
