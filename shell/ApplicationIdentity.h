#pragma once
// What the desktop knows Vistrel by: its window icon, shown by every window, and the id of its
// desktop entry, which lets the desktop match the running windows to the installed launcher.

#include <QIcon>
#include <QString>

namespace ApplicationIdentity {

QString DesktopId();
QIcon Icon();
// Registers the program's built-in pictures; safe to call more than once.
void LoadResources();
// Sets the application's window icon and desktop entry id; call once the QApplication exists.
void Apply();

} // namespace ApplicationIdentity
