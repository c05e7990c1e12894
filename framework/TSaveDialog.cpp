/*
 * Builds a fresh file dialog for each Execute(), set up by Configure() from the stored filter,
 * extension and path. Only an accepted choice is written back to the stored path, from which the
 * next run starts.
 */
#include "framework/TSaveDialog.h"

#include <QApplication>
#include <QFileInfo>

TSaveDialog::TSaveDialog(QObject* owner) : QObject(owner) {}

QStringList TSaveDialog::NameFilters(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    // Parts are taken in pairs, text then patterns; a last text without patterns is dropped, so
    // "A|*.a;*.b|B" gives just "A (*.a *.b)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString patterns =
            parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts).join(QLatin1Char(' '));
        filters << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return filters;
}

void TSaveDialog::Configure(QFileDialog& dialog) const {
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QStringList filters = NameFilters(m_filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
    }
    QString suffix = m_defaultExt;
    if (suffix.startsWith(QLatin1Char('.'))) {
        suffix.remove(0, 1);
    }
    dialog.setDefaultSuffix(suffix);
    if (!m_fileName.isEmpty()) {
        const QFileInfo last(m_fileName);
        dialog.setDirectory(last.absolutePath());
        dialog.selectFile(last.absoluteFilePath());
    }
}

bool TSaveDialog::Execute() {
    QFileDialog dialog(QApplication::activeWindow());
    Configure(dialog);
    // The dialog lives on this stack frame while exec() runs its own event loop, so code called
    // from that loop can reach it through Dialog().
    m_dialog = &dialog;
    const bool accepted = dialog.exec() == QDialog::Accepted;
    m_dialog = nullptr;
    if (!accepted || dialog.selectedFiles().isEmpty()) {
        return false;
    }
    m_fileName = dialog.selectedFiles().constFirst();
    return true;
}
