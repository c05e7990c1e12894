#include "ModalCatcher.h"

#include <QApplication>
#include <QDialog>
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
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        seen << QStringLiteral("%1|%2|%3")
                    .arg(box->windowTitle(), box->text())
                    .arg(int(box->icon()));
        box->accept();
    } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        seen << dialog->windowTitle();
        dialog->reject();
    }
}
