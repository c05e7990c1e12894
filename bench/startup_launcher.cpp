// The program's start-up as its main() runs it, ending right after the main window has
// first been shown. With VISTREL_BENCH_PARTS set it first times GStreamer's start and the first
// device enumeration on their own and prints them as "gst_init <ns>" and "enumerate <ns>".

#include "FirstPaintExit.h"
#include "Measure.h"
#include "capture/api/CaptureApi.h"
#include "framework/TApplication.h"
#include "shell/ApplicationIdentity.h"
#include "shell/Startup.h"

#include <gst/gst.h>

#include <QApplication>
#include <cstdio>

namespace {

void timeGStreamerParts() {
    const qint64 start = Measure::realtimeNanoseconds();
    gst_init(nullptr, nullptr);
    const qint64 initialised = Measure::realtimeNanoseconds();
    char name[80];
    char version[80];
    capGetDriverDescriptionA(0, name, sizeof name, version, sizeof version);
    const qint64 enumerated = Measure::realtimeNanoseconds();
    std::printf("gst_init %lld\nenumerate %lld\n", static_cast<long long>(initialised - start),
                static_cast<long long>(enumerated - initialised));
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication qtApplication(argc, argv);
    ApplicationIdentity::apply();
    FirstPaintExit stopwatch("TForm1");
    if (qEnvironmentVariableIsSet("VISTREL_BENCH_PARTS")) {
        timeGStreamerParts();
    }
    TApplication application;
    return runStartup();
}
