/*
 * A 10 ms timer drives poll(), which looks at the active modal widget, records it according to its
 * type and then closes it. It runs from the event loop, including the nested one that a modal
 * window's exec() starts.
 */
#include "ModalCatcher.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>

ModalCatcher::ModalCatcher(QObject* parent) : QObject(parent) {
    connect(&timer, &QTimer::timeout, this, &ModalCatcher::poll);
    timer.start(10);
}

void ModalCatcher::poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) {
        return;
    }
    // Message boxes and file dialogs are QDialogs too, so the general case has to come last.
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        seen << QStringLiteral("%1|%2|%3")
                    .arg(box->windowTitle(), box->text())
                    .arg(int(box->icon()));
        box->accept();
    } else if (auto* files = qobject_cast<QFileDialog*>(modal)) {
        seen << QStringLiteral("file dialog");
        offered << (files->selectedFiles().isEmpty() ? QString() : files->selectedFiles().first());
        if (saveAs.isEmpty()) {
            files->reject();
        } else {
            // selectFile() leaves the name box alone while it has the focus, so the name is
            // typed into it as a user would.
            const QFileInfo target(saveAs);
            files->setDirectory(target.absolutePath());
            files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                ->setText(target.fileName());
            // accept() is protected in QFileDialog but public in QDialog; being virtual, it still
            // runs the file dialog's own version.
            static_cast<QDialog*>(files)->accept();
        }
    } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        seen << dialog->windowTitle();
        dialog->reject();
    }
}
