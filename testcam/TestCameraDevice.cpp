/*
 * Defines the GObject type of the device that announces a test camera and makes its source
 * elements. create() builds the device from a slot's script and then stores the slot in it;
 * createElement() later hands that same slot to each element, so device and elements share one
 * live state.
 */
#include "TestCameraDevice.h"

#include "CameraSlot.h"
#include "TestCameraJpegSource.h"
#include "TestCameraSource.h"

#include <new>

namespace testcam {
namespace {

// GObject allocates this as plain memory and runs no C++ constructors. The parent has to stay the
// first member, so that a pointer to the device is also one to its base.
struct VistrelTestCamDevice {
    GstDevice parent;
    std::shared_ptr<CameraSlot> slot; // constructed in init, destroyed in finalize
};

struct VistrelTestCamDeviceClass {
    GstDeviceClass parent;
};

// Generates the type's registration and the parent class pointer that finalize() uses; it expects
// the init and class_init functions under exactly these name prefixes.
G_DEFINE_TYPE(VistrelTestCamDevice, vistrel_test_cam_device, GST_TYPE_DEVICE)

VistrelTestCamDevice* asDevice(gpointer object) {
    return G_TYPE_CHECK_INSTANCE_CAST(object, TestCameraDevice::type(), VistrelTestCamDevice);
}

GstElement* createElement(GstDevice* device, const gchar* name) {
    const std::shared_ptr<CameraSlot>& slot = asDevice(device)->slot;
    // The script's format decides which kind of source plays the slot.
    if (slot->sendsJpeg()) {
        return TestCameraJpegSource::create(slot, name);
    }
    return TestCameraSource::create(slot, name);
}

void vistrel_test_cam_device_init(VistrelTestCamDevice* self) {
    // Constructs the pointer in place, as assigning to it in create() needs a live object.
    new (&self->slot) std::shared_ptr<CameraSlot>();
}

void finalize(GObject* object) {
    // Gives up the device's share of the slot before the parent's finalize, which has to run last.
    asDevice(object)->slot.~shared_ptr();
    G_OBJECT_CLASS(vistrel_test_cam_device_parent_class)->finalize(object);
}

void vistrel_test_cam_device_class_init(VistrelTestCamDeviceClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = finalize;
    GST_DEVICE_CLASS(klass)->create_element = createElement;
}

} // namespace

GType TestCameraDevice::type() {
    return vistrel_test_cam_device_get_type();
}

GstDevice* TestCameraDevice::create(const std::shared_ptr<CameraSlot>& slot) {
    const QByteArray name = slot->script().name.toUtf8();
    // A camera that does not list its modes announces caps that match anything.
    GstCaps* caps = slot->script().listsModes ? slot->caps() : gst_caps_new_any();
    GstStructure* properties =
        gst_structure_new("properties", "device.api", G_TYPE_STRING, "testcam", nullptr);
    GstDevice* device =
        GST_DEVICE(g_object_new(type(), "display-name", name.constData(), "caps", caps,
                                "device-class", "Video/Source", "properties", properties, nullptr));
    // The device keeps its own copy of the properties and its own reference to the caps, so the
    // local ones are released.
    gst_structure_free(properties);
    gst_caps_unref(caps);
    asDevice(device)->slot = slot;
    return device;
}

std::shared_ptr<CameraSlot> TestCameraDevice::slot(GstDevice* device) {
    // Checked before the cast, as a monitor may also hand over devices of other types.
    if (!G_TYPE_CHECK_INSTANCE_TYPE(device, type())) {
        return nullptr;
    }
    return asDevice(device)->slot;
}

} // namespace testcam
