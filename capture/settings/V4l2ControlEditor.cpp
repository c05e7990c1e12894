#include "capture/settings/V4l2ControlEditor.h"

#include "capture/settings/ControlSlider.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>

V4l2ControlEditor::V4l2ControlEditor(const V4l2Control& control, QWidget* parent)
    : QWidget(parent), id_(control.id), type_(control.type) {
    setObjectName(control.name);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(createField(control));
    // Check boxes and buttons keep their own size; only their visible part takes clicks.
    if (checkBox_ || button_)
        layout->addStretch(1);
    display(control);
}

QWidget* V4l2ControlEditor::createField(const V4l2Control& control) {
    switch (control.type) {
    case V4l2Control::Type::Integer:
        slider_ = new ControlSlider(this);
        slider_->setRange(control.minimum, control.maximum, control.step);
        connect(slider_, &ControlSlider::edited, this, [this](int v) { emit edited(id_, v); });
        return slider_;
    case V4l2Control::Type::Boolean:
        checkBox_ = new QCheckBox(this);
        connect(checkBox_, &QCheckBox::toggled, this, [this](bool on) { emit edited(id_, on); });
        return checkBox_;
    case V4l2Control::Type::Menu:
    case V4l2Control::Type::IntegerMenu:
        comboBox_ = new QComboBox(this);
        for (const auto& [index, label] : control.menu)
            comboBox_->addItem(label, index);
        connect(comboBox_, &QComboBox::activated, this,
                [this](int row) { emit edited(id_, comboBox_->itemData(row).toInt()); });
        return comboBox_;
    case V4l2Control::Type::Button:
        button_ = new QPushButton(control.name, this);
        connect(button_, &QPushButton::clicked, this, [this] { emit edited(id_, 1); });
        return button_;
    }
    return nullptr;
}

void V4l2ControlEditor::display(const V4l2Control& control) {
    setEnabled(control.isEditable());
    if (slider_)
        slider_->setValue(control.value);
    if (checkBox_) {
        const QSignalBlocker block(checkBox_);
        checkBox_->setChecked(control.value != 0);
    }
    if (comboBox_) {
        const QSignalBlocker block(comboBox_);
        comboBox_->setCurrentIndex(comboBox_->findData(control.value));
    }
}
