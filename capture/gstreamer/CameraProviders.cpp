#include "capture/gstreamer/CameraProviders.h"

#include "capture/gstreamer/CaptureLog.h"
#include "capture/gstref/GstRef.h"

#include <gst/gst.h>

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace {

// The rank a provider had before it was left out, kept on its factory.
constexpr const char* OriginalRankKey = "vistrel-original-rank";

// Leaves the provider out (rank none: device monitors take no provider below marginal) or takes
// it back in with its own rank. Returns whether it is installed and now left out.
bool setReachable(const char* name, bool reachable) {
    const GstRef<GstDeviceProviderFactory> factory =
        GstRef<GstDeviceProviderFactory>::adopt(gst_device_provider_factory_find(name));
    if (!factory) {
        return false;
    }
    GstPluginFeature* feature = GST_PLUGIN_FEATURE(factory.get());
    gpointer kept = g_object_get_data(G_OBJECT(feature), OriginalRankKey);
    if (kept == nullptr) {
        kept = GUINT_TO_POINTER(gst_plugin_feature_get_rank(feature) + 1);
        g_object_set_data(G_OBJECT(feature), OriginalRankKey, kept);
    }
    gst_plugin_feature_set_rank(feature,
                                reachable ? GPOINTER_TO_UINT(kept) - 1 : guint(GST_RANK_NONE));
    return !reachable;
}

bool isSocket(const QString& path) {
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISSOCK(status.st_mode);
}

} // namespace

void CameraProviders::reportMissingV4l2() {
    // The plugin, not its provider: a program may leave the provider out of its own registry on
    // purpose (the test cameras do), which says nothing about what is installed.
    if (GstRef<GstPlugin>::adopt(gst_registry_find_plugin(gst_registry_get(), "video4linux2"))) {
        return;
    }
    qCWarning(captureLog).noquote()
        << "GStreamer's V4L2 plugin (video4linux2, in the Debian package "
           "gstreamer1.0-plugins-good) is not installed: no USB or built-in camera can be listed.";
}

bool CameraProviders::pipeWireListens() {
    if (!qEnvironmentVariableIsEmpty("PIPEWIRE_REMOTE")) {
        return true; // a remote named by the user: leave the decision to PipeWire
    }
    for (const char* folder : {"PIPEWIRE_RUNTIME_DIR", "XDG_RUNTIME_DIR"}) {
        const QString path = qEnvironmentVariable(folder);
        if (!path.isEmpty() && isSocket(QDir(path).filePath(QStringLiteral("pipewire-0")))) {
            return true;
        }
    }
    return false;
}

bool CameraProviders::hasMediaDevice() {
    return !QDir(QStringLiteral("/dev"))
                .entryList({QStringLiteral("media*")}, QDir::System | QDir::NoDotAndDotDot)
                .isEmpty();
}

QStringList CameraProviders::leaveOutUnreachable() {
    QStringList leftOut;
    if (setReachable("pipewiredeviceprovider", pipeWireListens())) {
        leftOut << QStringLiteral("pipewiredeviceprovider (no PipeWire daemon listens)");
    }
    if (setReachable("libcameraprovider", hasMediaDevice())) {
        leftOut << QStringLiteral("libcameraprovider (no media controller device)");
    }
    if (!leftOut.isEmpty()) {
        qCDebug(captureLog).noquote() << "camera providers left out:" << leftOut.join(", ");
    }
    return leftOut;
}
