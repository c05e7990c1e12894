#include "shell/ApplicationIdentity.h"

#include <QApplication>

// The resource file is compiled into a static library, whose initialiser a program only runs
// when something refers to it; Q_INIT_RESOURCE must be used outside any namespace.
static void RegisterBuiltInPictures() {
    Q_INIT_RESOURCE(vistrel);
}

namespace ApplicationIdentity {

QString DesktopId() {
    return QStringLiteral("org.tarnwick.Vistrel");
}

QIcon Icon() {
    LoadResources();
    return QIcon(QStringLiteral(":/vistrel/org.tarnwick.Vistrel.png"));
}

void LoadResources() {
    static const bool registered = (RegisterBuiltInPictures(), true);
    (void)registered;
}

void Apply() {
    QApplication::setWindowIcon(Icon());
    QGuiApplication::setDesktopFileName(DesktopId());
}

} // namespace ApplicationIdentity
