#include "framework/LabelFit.h"

#include <QFontMetrics>
#include <QLabel>
#include <algorithm>

namespace {

// Narrower than this a text is no longer comfortable to read; the label then stays at it.
constexpr int NarrowestStretch = 70;

// How far the text reaches from the label's left edge: its advance, or its last column of ink
// where a glyph's edge stands out beyond that.
int extent(const QFont& font, const QString& text) {
    const QFontMetrics metrics(font);
    return std::max(metrics.horizontalAdvance(text), metrics.tightBoundingRect(text).right() + 1);
}

} // namespace

void LabelFit::fitAll(QWidget* window) {
    for (QLabel* label : window->findChildren<QLabel*>()) {
        fit(label);
    }
}

void LabelFit::fit(QLabel* label) {
    const QString text = label->text();
    QFont font = label->font();
    if (text.isEmpty() || extent(font, text) <= label->width()) {
        return;
    }
    for (int stretch = QFont::Unstretched - 1; stretch >= NarrowestStretch; --stretch) {
        font.setStretch(stretch);
        if (extent(font, text) <= label->width()) {
            break;
        }
    }
    label->setFont(font);
}
