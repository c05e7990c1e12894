/*
 * Lists the modes by label in the order of m_modes, so a row number is also an index into that
 * list. OK or a double click accepts, Cancel rejects, and the caller reads the outcome from
 * chosenMode() afterwards.
 */
#include "capture/settings/FormatDialog.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

FormatDialog::FormatDialog(const QString& deviceName, const QList<CaptureMode>& modes,
                           const CaptureMode& current, QWidget* parent)
    : QDialog(parent), m_modes(modes), m_current(current), m_list(new QListWidget(this)) {
    setWindowTitle(tr("%1 – Format").arg(deviceName));
    setModal(true);
    m_list->setObjectName(QStringLiteral("modeList"));
    for (const CaptureMode& mode : m_modes) {
        m_list->addItem(mode.label());
    }
    // When the current mode is not in the list, indexOf() gives -1: no row is selected and OK
    // starts disabled until one is picked.
    m_list->setCurrentRow(m_modes.indexOf(m_current));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setEnabled(m_list->currentRow() >= 0);
    connect(m_list, &QListWidget::currentRowChanged, ok,
            [ok](int row) { ok->setEnabled(row >= 0); });
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
}

CaptureMode FormatDialog::chosenMode() const {
    const int row = m_list->currentRow();
    // A row highlighted before Cancel must not count, so the row is used only after acceptance.
    if (result() != QDialog::Accepted || row < 0) {
        return m_current;
    }
    return m_modes.at(row);
}
