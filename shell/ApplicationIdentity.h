#pragma once
// What the desktop knows Vistrel by: its window icon, shown by every window, and the id of its
// desktop entry, which lets the desktop match the running windows to the installed launcher.

#include <QIcon>
#include <QString>

namespace ApplicationIdentity {

QString desktopId();
QIcon icon();
// Sets the application's window icon and desktop entry id; call once the QApplication exists.
void apply();

} // namespace ApplicationIdentity
