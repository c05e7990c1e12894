#include "capture/settings/ControlSlider.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>

ControlSlider::ControlSlider(QWidget* parent)
    : QWidget(parent), slider_(new QSlider(Qt::Horizontal, this)), spinBox_(new QSpinBox(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(slider_, 1);
    layout->addWidget(spinBox_);
    slider_->setMinimumWidth(160);
    // A typed number counts once it is complete, not digit by digit.
    spinBox_->setKeyboardTracking(false);
    connect(slider_, &QSlider::valueChanged, this, &ControlSlider::fromSlider);
    connect(spinBox_, &QSpinBox::valueChanged, this, &ControlSlider::fromSpinBox);
}

void ControlSlider::setRange(int minimum, int maximum, int step) {
    const QSignalBlocker blockSlider(slider_);
    const QSignalBlocker blockSpinBox(spinBox_);
    slider_->setRange(minimum, maximum);
    slider_->setSingleStep(step);
    slider_->setPageStep(std::max(step, (maximum - minimum) / 10));
    spinBox_->setRange(minimum, maximum);
    spinBox_->setSingleStep(step);
}

void ControlSlider::setValue(int value) {
    const QSignalBlocker blockSlider(slider_);
    const QSignalBlocker blockSpinBox(spinBox_);
    slider_->setValue(value);
    spinBox_->setValue(value);
}

int ControlSlider::value() const {
    return spinBox_->value();
}

void ControlSlider::fromSlider(int value) {
    const QSignalBlocker block(spinBox_);
    spinBox_->setValue(value);
    emit edited(value);
}

void ControlSlider::fromSpinBox(int value) {
    const QSignalBlocker block(slider_);
    slider_->setValue(value);
    emit edited(value);
}
