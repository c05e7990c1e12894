#pragma once
#include <QColor>
#include <QImage>
#include <QWidget>

#include <cstdlib>

// Whether two valid colours are the same but for the rounding of a colour conversion or a
// scaling: each channel within `tolerance`.
inline bool nearColour(const QColor& a, const QColor& b, int tolerance = 23) {
    return a.isValid() && b.isValid() && std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// How many of the widget's pixels, as it paints itself now, are near its text colour: none for
// an empty box, dozens for a line of text.
inline int textPixels(QWidget* widget) {
    const QImage painted = widget->grab().toImage();
    const QColor text = widget->palette().color(QPalette::WindowText);
    int count = 0;
    for (int y = 0; y < painted.height(); ++y) {
        for (int x = 0; x < painted.width(); ++x) {
            count += nearColour(painted.pixelColor(x, y), text, 64) ? 1 : 0;
        }
    }
    return count;
}
