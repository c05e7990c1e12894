#pragma once

class QWidget;

// The windows' layouts are stored for 96 dots per inch. Where the desktop sets its fonts to a
// higher density than the display's (its text taller, the display not scaled), every control
// of a window grows in place and size by the ratio of the text's height at that density to its
// height at 96, and the window with them, so that texts keep fitting their controls. A scaled
// display, which scales text and layout alike, or a font of another height at 96 dots per inch
// leaves the layout as it is.
class LayoutScale {
public:
    // Scales the places and sizes of the controls inside `window`, and its size; the controls
    // that a layout of Qt's places are left to it.
    static void apply(QWidget* window);
};
