#pragma once
#include <QColor>

#include <cstdlib>

// Whether two valid colours are the same but for the rounding of a colour conversion or a
// scaling: each channel within `tolerance`.
inline bool nearColour(const QColor& a, const QColor& b, int tolerance = 23) {
    return a.isValid() && b.isValid() && std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}
