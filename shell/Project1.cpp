// Vistrel's entry point: names the application, creates its windows and runs the event loop.
// Any failure while the windows are being built is shown in the exception report, and the
// program then ends without showing a window.

#include "framework/TApplication.h"
#include "mainwindow/Unit1.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication qtApplication(argc, argv);
    TApplication application;
    int exitCode = 0;
    try {
        Application->Initialize();
        Application->SetTitle(QStringLiteral("Vistrel"));
        Application->CreateForm(Form1);
        Application->Run();
    } catch (const std::exception& error) {
        Application->ShowException(&error);
        exitCode = 1;
    } catch (...) {
        Application->ShowException(nullptr);
        exitCode = 1;
    }
    Application->DestroyForms();
    return exitCode;
}
