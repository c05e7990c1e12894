#include "shell/Startup.h"

#include "capture/api/CaptureBackend.h"
#include "forms/Forms.h"
#include "framework/TApplication.h"

int runStartup(CaptureBackend& capture) {
    // The cameras are the backend's: it carries out the capture-window API while the windows
    // live.
    CaptureBackend::install(&capture);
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
