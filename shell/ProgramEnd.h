#pragma once

#include <QString>

class GstCaptureBackend;

// How the program ends when it does not end through its windows' event loop alone.
namespace ProgramEnd {

constexpr int StartFailed = 1;

// Says on the error output why the start failed ("vistrel: <reason>."), as the other failed
// starts do, and returns their exit code.
int startFailed(const QString& reason);

// The end of the program with `exitCode`, once no window is left. GStreamer's start, while it
// still runs, can be neither interrupted nor waited for (a plugin that never finishes loading
// keeps it forever), and the teardown after main would wait for it: the program then ends
// GStreamer's plugin scanner and exits at once with `exitCode`, its output written. Otherwise
// returns `exitCode`, for main to return.
int leave(const GstCaptureBackend& capture, int exitCode);

} // namespace ProgramEnd
