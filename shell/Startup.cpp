#include "shell/Startup.h"

#include "capture/api/CaptureBackend.h"
#include "capture/gstreamer/GstCaptureBackend.h"
#include "forms/Forms.h"
#include "framework/TApplication.h"

int runStartup() {
    // The cameras are GStreamer's: its backend carries out the capture-window API while the
    // windows live.
    GstCaptureBackend captureBackend;
    CaptureBackend::install(&captureBackend);
    int exitCode = 0;
    try {
        Forms::create(*Application);
        Application->Run();
    } catch (const std::exception& error) {
        Application->ShowException(&error);
        exitCode = 1;
    } catch (...) {
        Application->ShowException(nullptr);
        exitCode = 1;
    }
    Application->DestroyForms();
    CaptureBackend::install(nullptr);
    return exitCode;
}
