/*
 * Reports a failed start, and chooses between returning normally and exiting on the spot.
 */
#include "shell/ProgramEnd.h"

#include "capture/gstreamer/GstCaptureBackend.h"
#include "capture/gstreamer/PluginScanner.h"

#include <cstdio>
#include <cstdlib>

namespace ProgramEnd {

int startFailed(const QString& reason) {
    std::fprintf(stderr, "vistrel: %s.\n", reason.toLocal8Bit().constData());
    std::fflush(stderr);
    return StartFailed;
}

int leave(const GstCaptureBackend& capture, int exitCode) {
    if (capture.startEnded()) {
        return exitCode;
    }
    PluginScanner::endChildren();
    // _Exit runs no destructors or exit handlers and need not flush streams, so that happens here.
    std::fflush(nullptr);
    std::_Exit(exitCode);
}

} // namespace ProgramEnd
