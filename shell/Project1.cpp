// Vistrel's entry point.

#include "capture/gstreamer/GstCaptureBackend.h"
#include "framework/TApplication.h"
#include "shell/ApplicationIdentity.h"
#include "shell/CommandLine.h"
#include "shell/FileDescriptors.h"
#include "shell/ProgramEnd.h"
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
    // After the early answers, whose writes to a closed output fail and are reported as such,
    // and before anything else takes a descriptor.
    StandardStreams::keepClosedOnesEmpty();
    if (const QString shortage = FileDescriptors::reserve(); !shortage.isEmpty()) {
        return ProgramEnd::startFailed(shortage);
    }
    // A warning written to an output whose reader has gone (a pager, a log reader that ended)
    // then fails like any other write, instead of ending the program. The early answers above
    // still end quietly when their reader has gone, as a command's output does.
    std::signal(SIGPIPE, SIG_IGN);
    // The system's requests to end the program are caught from here on, so that one that comes
    // while the program starts ends it as "Exit" would, not cut off by the signal.
    TerminationSignals endRequests;
    if (!endRequests.failure().isEmpty()) {
        return ProgramEnd::startFailed(endRequests.failure());
    }
    // GStreamer starts and looks for the cameras while Qt starts and the windows are built; the
    // capture control's first listing of the cameras waits for it, and answers a request to end
    // the program meanwhile.
    const std::unique_ptr<GstCaptureBackend> capture = GstCaptureBackend::startInBackground(
        [&endRequests] { return endRequests.answerPending(); });
    std::optional<QApplication> qtApplication;
    {
        const WindowSystemStart windowSystem;
        qtApplication.emplace(argc, argv);
    }
    if (const auto exitCode = CommandLine::answer(QApplication::arguments())) {
        return ProgramEnd::leave(*capture, *exitCode);
    }
    // A request to end the program before its windows exist ends it here.
    if (endRequests.pending()) {
        return ProgramEnd::leave(*capture, 0);
    }
    ApplicationIdentity::apply();
    TApplication application;
    // From here on a request ends the program as closing the main window does.
    endRequests.answerWith([&application] { application.Terminate(); });
    return ProgramEnd::leave(*capture, runStartup(*capture));
}
