#include "shell/WindowSystemStart.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace {

// One of the program's few globals: the message handler that was in place before, for every
// message but the fatal one. Qt's message handler is a plain function that gets no object of
// ours, so it can reach nothing else.
QtMessageHandler previousHandler = nullptr;

QByteArray valueOf(const char* name) {
    const QByteArray value = qgetenv(name);
    return value.isEmpty() ? QByteArrayLiteral("not set") : value;
}

void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        if (previousHandler != nullptr) {
            previousHandler(type, context, message);
        }
        return;
    }
    std::fprintf(stderr,
                 "vistrel: no window system to open the windows on (DISPLAY=%s, "
                 "WAYLAND_DISPLAY=%s, QT_QPA_PLATFORM=%s); the lines above say why Qt could not "
                 "reach one.\n",
                 valueOf("DISPLAY").constData(), valueOf("WAYLAND_DISPLAY").constData(),
                 valueOf("QT_QPA_PLATFORM").constData());
    // Qt's own fatal text advises reinstalling the program; only its list of the platforms
    // there are is kept, for a platform asked for by a wrong name.
    const qsizetype platforms = message.indexOf(QStringLiteral("Available platform plugins"));
    if (platforms >= 0) {
        std::fprintf(stderr, "%s\n", message.mid(platforms).trimmed().toLocal8Bit().constData());
    }
    std::fflush(stderr);
    // GStreamer's start may still run on its own thread: nothing is torn down on the way out.
    std::_Exit(WindowSystemStart::ExitCode);
}

} // namespace

WindowSystemStart::WindowSystemStart() {
    previousHandler = qInstallMessageHandler(&handle);
}

WindowSystemStart::~WindowSystemStart() {
    qInstallMessageHandler(previousHandler);
    previousHandler = nullptr;
}
