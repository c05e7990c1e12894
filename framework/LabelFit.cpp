#include "framework/LabelFit.h"

#include <QFontMetrics>
#include <QLabel>
#include <algorithm>

namespace {

// Narrower than this a text is no longer comfortable to read; the label then stays at it.
constexpr int NarrowestStretch = 70;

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
// widest stretch that fits.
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
    int stretch =
        std::clamp(QFont::Unstretched * room / natural, NarrowestStretch, QFont::Unstretched - 1);
    if (fits(stretch)) {
        while (stretch < QFont::Unstretched - 1 && fits(stretch + 1)) {
            ++stretch;
        }
    } else {
        while (stretch > NarrowestStretch && !fits(--stretch)) {
        }
    }
    font.setStretch(stretch);
    label->setFont(font);
}
