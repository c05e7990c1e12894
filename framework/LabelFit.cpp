#include "framework/LabelFit.h"

#include <QFontMetrics>
#include <QLabel>
#include <algorithm>

namespace {

// Narrower than this a text is no longer comfortable to read; the label then stays at it.
constexpr int NarrowestStretch = 70;
// The stretches a label takes are this far apart, up to the widest below the font's own. Each
// stretch is a face of its own that is loaded when first used, and loading one costs as much as
// a third of the main window's own start: with steps of 5, labels that need about the same
// width share one face, and a fit tries two or three instead of up to a dozen.
constexpr int StretchStep = 5;
constexpr int WidestStretch = QFont::Unstretched - StretchStep;

// How far the text reaches from the label's left edge, measured at the density the label draws
// at: its advance, or its last column of ink where a glyph's edge stands out beyond that.
int extent(const QFont& font, const QString& text, QPaintDevice* device) {
    const QFontMetrics metrics(font, device);
    return std::max(metrics.horizontalAdvance(text), metrics.tightBoundingRect(text).right() + 1);
}

} // namespace

void LabelFit::fitAll(QWidget* window) {
    for (QLabel* label : window->findChildren<QLabel*>()) {
        fit(label);
    }
}

// Each stretch tried loads a face, so the search starts where the text's width, which grows
// about in proportion to the stretch, says it would just fit, and steps from there to the
// widest of the stretches that fits.
void LabelFit::fit(QLabel* label) {
    const QString text = label->text();
    // A label fitted before to a longer text starts again from its font's own width.
    QFont font = label->font();
    font.setStretch(QFont::AnyStretch);
    const int room = label->width();
    const int natural = text.isEmpty() ? 0 : extent(font, text, label);
    if (natural <= room) {
        if (label->font().stretch() != QFont::AnyStretch) {
            label->setFont(font);
        }
        return;
    }
    const auto fits = [&](int stretch) {
        font.setStretch(stretch);
        return extent(font, text, label) <= room;
    };
    const int guess = QFont::Unstretched * room / natural / StretchStep * StretchStep;
    int stretch = std::clamp(guess, NarrowestStretch, WidestStretch);
    if (fits(stretch)) {
        while (stretch < WidestStretch && fits(stretch + StretchStep)) {
            stretch += StretchStep;
        }
    } else {
        do {
            stretch -= StretchStep;
        } while (stretch > NarrowestStretch && !fits(stretch));
        stretch = std::max(stretch, NarrowestStretch);
    }
    font.setStretch(stretch);
    label->setFont(font);
}
