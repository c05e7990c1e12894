#pragma once

class CaptureBackend;

// The program's start: installs `capture` as the capture-window API's backend, names the
// application, creates its two windows and runs the event loop until the main window closes. A
// failure while the windows are being built is shown in the exception report and ends the
// program without showing a window. Returns the exit code: 0, or 1 after such a failure. Needs
// the QApplication and the global Application to exist.
int runStartup(CaptureBackend& capture);
