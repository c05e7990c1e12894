#pragma once

#include <QFileDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

// A "save as" dialog: Qt's own file dialog (not the desktop's), with the filter given as
// "Description|*.ext|...", a default extension, no overwrite question, and the full path chosen
// last offered again the next time.
// NOLINTBEGIN(readability-identifier-naming): names the design gives
class TSaveDialog : public QObject {
    Q_OBJECT

public:
    explicit TSaveDialog(QObject* owner = nullptr);

    QString Filter() const { return m_filter; }
    void SetFilter(const QString& filter) { m_filter = filter; }

    // The extension added to a name typed without one, stored with or without its dot.
    QString DefaultExt() const { return m_defaultExt; }
    void SetDefaultExt(const QString& extension) { m_defaultExt = extension; }

    QString FileName() const { return m_fileName; }
    void SetFileName(const QString& fileName) { m_fileName = fileName; }

    // Runs the dialog modally. On OK, FileName() is the full path chosen; on Cancel it stays.
    bool Execute();

    // The dialog while Execute() runs (for driving it), otherwise nullptr.
    QFileDialog* Dialog() const { return m_dialog; }

    // "Text|*.a;*.b|..." as Qt's name filters, "Text (*.a *.b)".
    static QStringList NameFilters(const QString& filter);

private:
    void Configure(QFileDialog& dialog) const;

    QString m_filter;
    QString m_defaultExt;
    QString m_fileName;
    QPointer<QFileDialog> m_dialog;
};
// NOLINTEND(readability-identifier-naming)
