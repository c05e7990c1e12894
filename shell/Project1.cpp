// Vistrel's entry point.

#include "framework/TApplication.h"
#include "shell/ApplicationIdentity.h"
#include "shell/Startup.h"

#include <QApplication>

#include <csignal>

int main(int argc, char* argv[]) {
    // A write past the file-size limit then fails like any other write, and is reported,
    // instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication qtApplication(argc, argv);
    ApplicationIdentity::apply();
    TApplication application;
    return runStartup();
}
