/*
 * Keeps a slider and a spin box on the same integer. A change in either one is copied to the other
 * while that other's signals are blocked, so one user action gives one edited() and the copy does
 * not echo back. The range has to be set before the value, since both widgets clamp to their
 * range.
 */
#include "capture/settings/ControlSlider.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>

ControlSlider::ControlSlider(QWidget* parent)
    : QWidget(parent), m_slider(new QSlider(Qt::Horizontal, this)), m_spinBox(new QSpinBox(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_slider, 1);
    layout->addWidget(m_spinBox);
    m_slider->setMinimumWidth(160);
    // A typed number counts once it is complete, not digit by digit.
    m_spinBox->setKeyboardTracking(false);
    connect(m_slider, &QSlider::valueChanged, this, &ControlSlider::fromSlider);
    connect(m_spinBox, &QSpinBox::valueChanged, this, &ControlSlider::fromSpinBox);
}

void ControlSlider::setRange(int minimum, int maximum, int step) {
    // A new range can move the current value; with both widgets blocked that move is not reported
    // as an edit.
    const QSignalBlocker blockSlider(m_slider);
    const QSignalBlocker blockSpinBox(m_spinBox);
    m_slider->setRange(minimum, maximum);
    m_slider->setSingleStep(step);
    // A control may span every 32-bit value: its range is counted in 64 bits.
    const qint64 tenth = (qint64(maximum) - minimum) / 10;
    // The larger of step and a tenth of the range: 0 to 255 with step 1 gives 25, 0 to 5 gives
    // max(1, 0) = 1. The full 32-bit span gives 429496729, which still fits an int.
    m_slider->setPageStep(int(std::max<qint64>(step, tenth)));
    m_spinBox->setRange(minimum, maximum);
    m_spinBox->setSingleStep(step);
}

void ControlSlider::setValue(int value) {
    const QSignalBlocker blockSlider(m_slider);
    const QSignalBlocker blockSpinBox(m_spinBox);
    m_slider->setValue(value);
    m_spinBox->setValue(value);
}

int ControlSlider::value() const {
    return m_spinBox->value();
}

void ControlSlider::fromSlider(int value) {
    const QSignalBlocker block(m_spinBox);
    m_spinBox->setValue(value);
    emit edited(value);
}

void ControlSlider::fromSpinBox(int value) {
    const QSignalBlocker block(m_slider);
    m_slider->setValue(value);
    emit edited(value);
}
