#pragma once

class QWidget;

// A top-level window whose caption is empty, as the window system sees it. Qt never hands an
// empty title to X11: it names the window after the application instead. Here the window's
// name properties are set empty on the window itself, after Qt has named it.
class NativeCaption {
public:
    // Creates the window's native window if it has none yet and empties its name there. Call it
    // before each showing (a window that is created anew is named anew). Elsewhere than on X11
    // an empty title already reaches the window system as it is, and nothing is done.
    static void clear(QWidget* window);
};
