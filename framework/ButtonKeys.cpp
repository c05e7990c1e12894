/*
 * Turns Enter and Return into clicks through one filter object, owned by the window and shared by
 * the push buttons that exist when install runs; buttons added later are not covered.
 */
#include "framework/ButtonKeys.h"

#include <QKeyEvent>
#include <QPushButton>

void ButtonKeys::install(QWidget* window) {
    auto* filter = new ButtonKeys(window);
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        button->installEventFilter(filter);
    }
}

bool ButtonKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    const int key = static_cast<QKeyEvent*>(event)->key();
    auto* button = qobject_cast<QPushButton*>(watched);
    if ((key != Qt::Key_Return && key != Qt::Key_Enter) || button == nullptr ||
        !button->isEnabled() || !button->isVisible()) {
        return false;
    }
    button->click();
    // Consumes the press, so the button does not handle it too.
    return true;
}
