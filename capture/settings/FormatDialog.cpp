#include "capture/settings/FormatDialog.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

FormatDialog::FormatDialog(const QString& deviceName, const QList<CaptureMode>& modes,
                           const CaptureMode& current, QWidget* parent)
    : QDialog(parent), modes_(modes), current_(current), list_(new QListWidget(this)) {
    setWindowTitle(tr("%1 – Format").arg(deviceName));
    setModal(true);
    list_->setObjectName(QStringLiteral("modeList"));
    for (const CaptureMode& mode : modes_)
        list_->addItem(mode.label());
    list_->setCurrentRow(modes_.indexOf(current_));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setEnabled(list_->currentRow() >= 0);
    connect(list_, &QListWidget::currentRowChanged, ok,
            [ok](int row) { ok->setEnabled(row >= 0); });
    connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addWidget(buttons);
}

CaptureMode FormatDialog::chosenMode() const {
    const int row = list_->currentRow();
    if (result() != QDialog::Accepted || row < 0)
        return current_;
    return modes_.at(row);
}
