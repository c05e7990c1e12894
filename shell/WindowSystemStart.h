#pragma once

#include <QtGlobal>

// Around the creation of the application object, which connects to the window system: when Qt
// cannot reach one (no display, a display that points nowhere or refuses the connection, a
// platform that is not installed), it gives up with a fatal message and an abort, which leaves
// a core dump and advises reinstalling the program. While this lives, that failure instead ends
// the program like any failed start: a line that names it, after Qt's own lines that say why,
// and exit code 1.
class WindowSystemStart {
public:
    WindowSystemStart();
    ~WindowSystemStart();
    WindowSystemStart(const WindowSystemStart&) = delete;
    WindowSystemStart& operator=(const WindowSystemStart&) = delete;

    static constexpr int ExitCode = 1;
};
