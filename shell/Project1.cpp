// Vistrel's entry point.

#include "framework/TApplication.h"
#include "shell/ApplicationIdentity.h"
#include "shell/CommandLine.h"
#include "shell/Startup.h"

#include <QApplication>

#include <csignal>

int main(int argc, char* argv[]) {
    // A write past the file-size limit then fails like any other write, and is reported,
    // instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    if (const auto exitCode = CommandLine::answerEarly(argc, argv)) {
        return *exitCode;
    }
    QApplication qtApplication(argc, argv);
    if (const auto exitCode = CommandLine::answer(QApplication::arguments())) {
        return *exitCode;
    }
    ApplicationIdentity::apply();
    TApplication application;
    return runStartup();
}
