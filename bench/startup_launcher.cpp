// The program's start-up as its main() runs it, ending right after the main window has first
// been shown; it then prints the number of cameras the capture control listed as "drivers <n>".
// It also prints when its main began, as "main <ns>".
// With VISTREL_BENCH_PARTS set it first times GStreamer's start and one device enumeration on
// their own and prints them as "gst_init <ns>" and "enumerate <ns>". With
// VISTREL_BENCH_WINDOW_ALONE set it starts no capture side at all (no GStreamer, no camera) and
// times the main window alone.

#include "FirstPaintExit.h"
#include "Measure.h"
#include "NoCameraBackend.h"
#include "capture/gstreamer/DeviceCatalogue.h"
#include "capture/gstreamer/GstCaptureBackend.h"
#include "forms/Unit1.h"
#include "framework/TApplication.h"
#include "shell/ApplicationIdentity.h"
#include "shell/FileDescriptors.h"
#include "shell/ProgramEnd.h"
#include "shell/StandardStreams.h"
#include "shell/Startup.h"
#include "shell/TerminationSignals.h"
#include "shell/WindowSystemStart.h"

#include <gst/gst.h>

#include <QApplication>
#include <csignal>
#include <cstdio>
#include <optional>

namespace {

void timeGStreamerParts() {
    const qint64 start = Measure::realtimeNanoseconds();
    gst_init(nullptr, nullptr);
    const qint64 initialised = Measure::realtimeNanoseconds();
    DeviceCatalogue catalogue;
    catalogue.refresh();
    const qint64 enumerated = Measure::realtimeNanoseconds();
    std::printf("gst_init %lld\nenumerate %lld\n", static_cast<long long>(initialised - start),
                static_cast<long long>(enumerated - initialised));
}

void printDrivers() {
    std::printf("drivers %d\n", Form1 != nullptr ? Form1->Video1->DrvCount() : -1);
}

} // namespace

int main(int argc, char* argv[]) {
    // When main begins: what came before it was loading and linking the libraries.
    std::printf("main %lld\n", static_cast<long long>(Measure::realtimeNanoseconds()));
    if (qEnvironmentVariableIsSet("VISTREL_BENCH_PARTS")) {
        timeGStreamerParts();
    }
    StandardStreams::keepClosedOnesEmpty();
    if (const QString shortage = FileDescriptors::reserve(); !shortage.isEmpty()) {
        return ProgramEnd::startFailed(shortage);
    }
    std::signal(SIGPIPE, SIG_IGN);
    TerminationSignals endRequests;
    const bool windowAlone = qEnvironmentVariableIsSet("VISTREL_BENCH_WINDOW_ALONE");
    std::unique_ptr<CaptureBackend> capture;
    if (windowAlone) {
        capture = std::make_unique<NoCameraBackend>();
    } else {
        capture = GstCaptureBackend::startInBackground(
            [&endRequests] { return endRequests.answerPending(); });
    }
    std::optional<QApplication> qtApplication;
    {
        const WindowSystemStart windowSystem;
        qtApplication.emplace(argc, argv);
    }
    ApplicationIdentity::apply();
    FirstPaintExit stopwatch("TForm1", &printDrivers);
    TApplication application;
    endRequests.answerWith([&application] { application.Terminate(); });
    return runStartup(*capture);
}
