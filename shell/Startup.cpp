#include "shell/Startup.h"

#include "capture/api/CaptureBackend.h"
#include "forms/Forms.h"
#include "framework/TApplication.h"

#include <QApplication>
#include <QFontMetrics>

namespace {

// The main window's first paint needs the font database and the application's font. Building
// the window waits for the camera list, which the capture side may still be reading in the
// background; loading the fonts first lets that work run beside it instead of after it.
void loadFonts() {
    QFontMetrics(QApplication::font()).horizontalAdvance(QStringLiteral("Vistrel"));
}

} // namespace

int runStartup(CaptureBackend& capture) {
    // The cameras are the backend's: it carries out the capture-window API while the windows
    // live.
    CaptureBackend::install(&capture);
    int exitCode = 0;
    try {
        loadFonts();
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
