#pragma once

#include <QStringList>

#include <optional>

// The program's command line, in the way of Qt programs: --help and --version answer and end
// the program without touching the window system; anything else that is not Qt's own is an
// error that ends it with exit code 2. The windows take no arguments. --in-pictures-folder, as
// the desktop entry starts the program, makes the pictures folder (PicturesFolder) the working
// folder.
class CommandLine {
public:
    static constexpr int UsageError = 2;

    // Before the application object exists: answers --help or --version when the arguments
    // hold nothing else that the parser does not know, and returns the exit code then. Qt's own
    // options (-platform, -display, ...) are left for the application object to take.
    static std::optional<int> answerEarly(int argc, char** argv);

    // With the application object, whose arguments no longer hold Qt's own options: the exit
    // code when the program must end here (help, version, a usage error, or 1 for a pictures
    // folder asked for that cannot be made, which is reported), or nothing when the windows
    // should open, in the working folder asked for.
    static std::optional<int> answer(const QStringList& arguments);

    static QString version();
};
