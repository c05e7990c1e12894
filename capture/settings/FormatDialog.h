#pragma once

#include "capture/settings/CaptureMode.h"

#include <QDialog>
#include <QList>

class QListWidget;

// Lets the user pick one of the device's modes (size, format and rate). The caller applies the
// mode when the dialog is accepted.
class FormatDialog : public QDialog {
    Q_OBJECT
public:
    FormatDialog(const QString& deviceName, const QList<CaptureMode>& modes,
                 const CaptureMode& current, QWidget* parent = nullptr);

    // The selected mode once the dialog was accepted; the current mode otherwise.
    CaptureMode chosenMode() const;

private:
    QList<CaptureMode> m_modes;
    CaptureMode m_current;
    QListWidget* m_list;
};
