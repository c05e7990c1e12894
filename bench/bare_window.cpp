// The least a Qt Widgets program does to show a window of the main window's size (its outer
// rectangle, fitted as the main window fits its own, so both paint the same area on every
// platform): the start-up benchmark's floor. The window holds one line of text, so that it loads
// the font database as any real window does. It prints when its main began ("main <ns>"), when it
// was shown ("shown <ns>") and its CPU time by then ("cpu <ns>"). With VISTREL_BENCH_SAME_WORK set
// it also does the rest of the work the program must do before its window shows, in the plainest
// way: a thread started first runs gst_init and lists the cameras once with a device monitor,
// leaving out the providers the program leaves out, and the window is shown once that list is read;
// it then prints the cameras listed as "drivers <n>".

#include "FirstPaintExit.h"
#include "Measure.h"
#include "capture/gstreamer/CameraProviders.h"
#include "framework/OuterGeometry.h"

#include <gst/gst.h>

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <cstdio>
#include <thread>

namespace {

int listCameras() {
    gst_init(nullptr, nullptr);
    CameraProviders::leaveOutUnreachable();
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
    GList* devices = gst_device_monitor_get_devices(monitor);
    const int count = int(g_list_length(devices));
    g_list_free_full(devices, gst_object_unref);
    gst_object_unref(monitor);
    return count;
}

} // namespace

int main(int argc, char* argv[]) {
    // When main begins: what came before it was loading and linking the libraries.
    std::printf("main %lld\n", static_cast<long long>(Measure::realtimeNanoseconds()));
    const bool sameWork = qEnvironmentVariableIsSet("VISTREL_BENCH_SAME_WORK");
    int cameras = 0;
    std::thread gstreamer;
    if (sameWork) {
        gstreamer = std::thread([&cameras] { cameras = listCameras(); });
    }
    QApplication application(argc, argv);
    FirstPaintExit stopwatch(nullptr, [&cameras, sameWork] {
        if (sameWork) {
            std::printf("drivers %d\n", cameras);
        }
    });
    QMainWindow window;
    window.setCentralWidget(new QLabel(QStringLiteral("Vistrel")));
    // The main window's outer rectangle, fitted as the main window fits its own: the window
    // then takes the main window's size on every platform, less the frame the platform reports.
    OuterGeometry::fit(&window, QRect(117, 132, 884, 491));
    if (gstreamer.joinable()) {
        gstreamer.join();
    }
    window.show();
    return application.exec();
}
