/*
 * Keeps one radio button per item in an exclusive button group whose ids are the item positions,
 * so the group's checked id serves directly as the item index.
 */
#include "framework/TRadioGroup.h"

#include <QRadioButton>
#include <QVBoxLayout>

TRadioGroup::TRadioGroup(QWidget* parent) : QGroupBox(parent) {
    new QVBoxLayout(this);
    m_buttons.setExclusive(true);
}

void TRadioGroup::SetItems(const QStringList& items) {
    // Read before the old buttons are deleted, since the selection lives only in them. It is
    // restored by position: with index 2 selected, a new two-item list ends with none.
    const int selected = ItemIndex();
    for (QAbstractButton* button : m_buttons.buttons()) {
        m_buttons.removeButton(button);
        delete button;
    }
    m_items = items;
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        layout()->addWidget(button);
        m_buttons.addButton(button, i);
    }
    SetItemIndex(selected);
}

int TRadioGroup::ItemIndex() const {
    return m_buttons.checkedId();
}

void TRadioGroup::SetItemIndex(int index) {
    if (QAbstractButton* button = m_buttons.button(index)) {
        button->setChecked(true);
        return;
    }
    // No item selected: an exclusive group cannot uncheck its last button directly.
    m_buttons.setExclusive(false);
    for (QAbstractButton* button : m_buttons.buttons()) {
        button->setChecked(false);
    }
    m_buttons.setExclusive(true);
}
