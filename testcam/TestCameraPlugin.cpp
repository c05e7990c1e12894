// The test camera as a loadable GStreamer plugin: one moving "Test camera" in a few webcam
// modes, so that the program can be shown with GST_PLUGIN_PATH pointing at the module's folder.
#include "TestCamera.h"
#include "TestCameraProvider.h"
#include "TestCameraSource.h"

#include <gst/gst.h>

namespace {

gboolean pluginInit(GstPlugin* plugin) {
    using namespace testcam;
    TestCameraProvider::setDevices({TestCamera::demonstrationCamera()});
    return gst_element_register(plugin, TestCameraSource::FactoryName, GST_RANK_NONE,
                                TestCameraSource::type()) &&
           gst_device_provider_register(plugin, TestCameraProvider::FactoryName, GST_RANK_PRIMARY,
                                        TestCameraProvider::type());
}

} // namespace

#define PACKAGE "vistrel"

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, vistreltestcam,
                  "Scripted test camera for Vistrel", pluginInit, "2.0", "Proprietary", "Vistrel",
                  "Vistrel")
