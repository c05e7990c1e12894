/*
 * Gives the application its icon and desktop id; icon() registers the built-in pictures first,
 * since its path points into them.
 */
#include "shell/ApplicationIdentity.h"

#include "resources/BuiltInResources.h"

#include <QApplication>

namespace ApplicationIdentity {

QString desktopId() {
    return QStringLiteral("org.tarnwick.Vistrel");
}

QIcon icon() {
    BuiltInResources::load();
    return QIcon(QStringLiteral(":/vistrel/org.tarnwick.Vistrel.png"));
}

void apply() {
    QApplication::setWindowIcon(icon());
    QGuiApplication::setDesktopFileName(desktopId());
}

} // namespace ApplicationIdentity
