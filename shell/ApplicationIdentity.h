#pragma once
// What the desktop knows Vistrel by: its window icon, shown by every window, and the id of its
// desktop entry, which lets the desktop match the running windows to the installed launcher (on
// Wayland it is the windows' application id). On X11 the desktop matches them by the windows'
// class, the application's name ("vistrel", set with the command line), which the entry names as
// its StartupWMClass.

#include <QIcon>
#include <QString>

namespace ApplicationIdentity {

QString desktopId();
QIcon icon();
// Sets the application's window icon and desktop entry id; call once the QApplication exists.
void apply();

} // namespace ApplicationIdentity
