// Vistrel's entry point: names the application, creates its windows and runs the event loop.
// Any failure while the windows are being built is shown in the exception report, and the
// program then ends without showing a window.

#include "framework/TApplication.h"
#include "mainwindow/Unit1.h"
#include "shell/ApplicationIdentity.h"
#include "shell/Unit2.h"

#include <QApplication>

#include <csignal>

int main(int argc, char* argv[]) {
    // A write past the file-size limit then fails like any other write, and is reported,
    // instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication qtApplication(argc, argv);
    ApplicationIdentity::Apply();
    TApplication application;
    int exitCode = 0;
    try {
        Application->Initialize();
        Application->SetTitle(QStringLiteral("Vistrel"));
        Application->CreateForm(Form1);
        Application->CreateForm(Form2);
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
