#include "framework/LayoutScale.h"

#include <QFontMetrics>
#include <QImage>
#include <QLayout>
#include <QWidget>

namespace {

// The density the windows' layouts are stored for, in dots per inch.
constexpr int StoredDensity = 96;

// The height of `font`'s text at the layouts' density.
int storedTextHeight(const QFont& font) {
    QImage reference(1, 1, QImage::Format_RGB32);
    const int dotsPerMetre = qRound(StoredDensity / 0.0254);
    reference.setDotsPerMeterX(dotsPerMetre);
    reference.setDotsPerMeterY(dotsPerMetre);
    return QFontMetrics(font, &reference).height();
}

int scaled(int length, qreal ratio) {
    return qRound(length * ratio);
}

QRect scaled(const QRect& rect, qreal ratio) {
    return QRect(scaled(rect.x(), ratio), scaled(rect.y(), ratio), scaled(rect.width(), ratio),
                 scaled(rect.height(), ratio));
}

} // namespace

void LayoutScale::apply(QWidget* window) {
    const int stored = storedTextHeight(window->font());
    const int height = window->fontMetrics().height();
    if (stored <= 0 || height <= stored) {
        return;
    }
    const qreal ratio = qreal(height) / stored;
    for (QWidget* child : window->findChildren<QWidget*>()) {
        const QWidget* parent = child->parentWidget();
        // Qt's own parts of a control (the menu bar's extension button, ...) are its business.
        if (child->isWindow() || parent == nullptr || parent->layout() != nullptr ||
            child->objectName().isEmpty() || child->objectName().startsWith(u"qt_")) {
            continue;
        }
        child->setGeometry(scaled(child->geometry(), ratio));
    }
    window->resize(scaled(window->width(), ratio), scaled(window->height(), ratio));
}
