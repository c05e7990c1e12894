// Vistrel's entry point.

#include "capture/gstreamer/GstCaptureBackend.h"
#include "framework/TApplication.h"
#include "shell/ApplicationIdentity.h"
#include "shell/CommandLine.h"
#include "shell/StandardStreams.h"
#include "shell/Startup.h"
#include "shell/TerminationSignals.h"
#include "shell/WindowSystemStart.h"

#include <QApplication>

#include <csignal>
#include <optional>

int main(int argc, char* argv[]) {
    // A write past the file-size limit then fails like any other write, and is reported,
    // instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    if (const auto exitCode = CommandLine::answerEarly(argc, argv)) {
        return *exitCode;
    }
    // After the early answers, whose writes to a closed output fail and are reported as such.
    StandardStreams::keepClosedOnesEmpty();
    // A warning written to an output whose reader has gone (a pager, a log reader that ended)
    // then fails like any other write, instead of ending the program. The early answers above
    // still end quietly when their reader has gone, as a command's output does.
    std::signal(SIGPIPE, SIG_IGN);
    // GStreamer starts and looks for the cameras while Qt starts and the windows are built; the
    // capture control's first listing of the cameras waits for it.
    const std::unique_ptr<GstCaptureBackend> capture = GstCaptureBackend::startInBackground();
    std::optional<QApplication> qtApplication;
    {
        const WindowSystemStart windowSystem;
        qtApplication.emplace(argc, argv);
    }
    if (const auto exitCode = CommandLine::answer(QApplication::arguments())) {
        return *exitCode;
    }
    ApplicationIdentity::apply();
    TApplication application;
    // The system's requests to end the program end it as closing the main window does.
    const TerminationSignals endRequests([&application] { application.Terminate(); });
    return runStartup(*capture);
}
