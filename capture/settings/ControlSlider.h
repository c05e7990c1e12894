#pragma once

#include <QWidget>

class QSlider;
class QSpinBox;

// A slider with a spin box beside it, both showing one integer setting. edited() reports the
// user's changes only; setValue() shows a value without reporting it.
class ControlSlider : public QWidget {
    Q_OBJECT
public:
    explicit ControlSlider(QWidget* parent = nullptr);

    void setRange(int minimum, int maximum, int step = 1);
    void setValue(int value);
    int value() const;
    QSlider* slider() const { return m_slider; }
    QSpinBox* spinBox() const { return m_spinBox; }

signals:
    void edited(int value);

private:
    void fromSlider(int value);
    void fromSpinBox(int value);

    QSlider* m_slider;
    QSpinBox* m_spinBox;
};
