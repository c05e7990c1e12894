/*
 * Creates the one field that suits the control's type and turns its signals into edited() with the
 * control's id. The other field pointers stay null, and display() uses them to find what to
 * update. Showing a value does not emit edited(), so device values can be displayed after every
 * write without starting another.
 */
#include "capture/settings/V4l2ControlEditor.h"

#include "capture/settings/ControlSlider.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>

V4l2ControlEditor::V4l2ControlEditor(const V4l2Control& control, QWidget* parent)
    : QWidget(parent), m_id(control.id), m_type(control.type) {
    setObjectName(control.name);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(createField(control));
    // Check boxes and buttons keep their own size; only their visible part takes clicks.
    if (m_checkBox || m_button) {
        layout->addStretch(1);
    }
    display(control);
}

QWidget* V4l2ControlEditor::createField(const V4l2Control& control) {
    switch (control.type) {
    case V4l2Control::Type::Integer:
        m_slider = new ControlSlider(this);
        m_slider->setRange(control.minimum, control.maximum, control.step);
        connect(m_slider, &ControlSlider::edited, this, [this](int v) { emit edited(m_id, v); });
        return m_slider;
    case V4l2Control::Type::Boolean:
        m_checkBox = new QCheckBox(this);
        connect(m_checkBox, &QCheckBox::toggled, this, [this](bool on) { emit edited(m_id, on); });
        return m_checkBox;
    case V4l2Control::Type::Menu:
    case V4l2Control::Type::IntegerMenu:
        m_comboBox = new QComboBox(this);
        for (const auto& [index, label] : control.menu) {
            // The device's index travels as item data because rows have no gaps: with indices 0, 1
            // and 3, row 2 stands for 3.
            m_comboBox->addItem(label, index);
        }
        // activated() fires only for the user's choice, not for setCurrentIndex().
        connect(m_comboBox, &QComboBox::activated, this,
                [this](int row) { emit edited(m_id, m_comboBox->itemData(row).toInt()); });
        return m_comboBox;
    case V4l2Control::Type::Button:
        m_button = new QPushButton(control.name, this);
        connect(m_button, &QPushButton::clicked, this, [this] { emit edited(m_id, 1); });
        return m_button;
    }
    return nullptr;
}

void V4l2ControlEditor::display(const V4l2Control& control) {
    setEnabled(control.isEditable());
    if (m_slider) {
        m_slider->setValue(control.value);
    }
    if (m_checkBox) {
        // toggled() also fires for changes made in code, so it is blocked here.
        const QSignalBlocker block(m_checkBox);
        m_checkBox->setChecked(control.value != 0);
    }
    if (m_comboBox) {
        const QSignalBlocker block(m_comboBox);
        // A value without a menu entry gives -1, which leaves the box blank.
        m_comboBox->setCurrentIndex(m_comboBox->findData(control.value));
    }
}
