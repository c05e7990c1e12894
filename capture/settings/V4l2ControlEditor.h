#pragma once

#include "capture/settings/V4l2Control.h"

#include <QWidget>

class ControlSlider;
class QCheckBox;
class QComboBox;
class QPushButton;

// The widget for one V4L2 control: slider and spin box for an integer, check box for a
// boolean, combo box for a menu, push button for a button. edited() reports the user's changes.
class V4l2ControlEditor : public QWidget {
    Q_OBJECT
public:
    explicit V4l2ControlEditor(const V4l2Control& control, QWidget* parent = nullptr);

    quint32 controlId() const { return m_id; }
    V4l2Control::Type controlType() const { return m_type; }
    // Shows the control's value and whether it can be changed now.
    void display(const V4l2Control& control);

signals:
    void edited(quint32 id, qint32 value);

private:
    QWidget* createField(const V4l2Control& control);

    quint32 m_id;
    V4l2Control::Type m_type;
    ControlSlider* m_slider = nullptr;
    QCheckBox* m_checkBox = nullptr;
    QComboBox* m_comboBox = nullptr;
    QPushButton* m_button = nullptr;
};
