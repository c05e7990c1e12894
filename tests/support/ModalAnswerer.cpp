#include "ModalAnswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

ModalAnswerer::ModalAnswerer(Action action) : m_action(std::move(action)) {
    startTimer(10);
}

void ModalAnswerer::timerEvent(QTimerEvent*) {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || modal == m_answered || !modal->isVisible()) {
        return;
    }
    m_answered = modal;
    ++m_modalCount;
    // Answered from a posted call rather than inside this timer event: an answer may open a
    // further modal window, and Qt does not run a timer's event again while it is still running.
    QMetaObject::invokeMethod(
        this,
        [this, window = QPointer<QWidget>(modal)] {
            if (!window.isNull()) {
                answer(window);
            }
        },
        Qt::QueuedConnection);
}

void ModalAnswerer::answer(QWidget* modal) {
    if (m_action) {
        m_action(modal);
    } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        answerMessageBox(box);
    } else if (auto* files = qobject_cast<QFileDialog*>(modal)) {
        answerFileDialog(files);
    } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        seen << dialog->windowTitle();
        dialog->reject();
    }
}

void ModalAnswerer::answerMessageBox(QMessageBox* box) {
    Box answered{box->windowTitle(), box->text(), box->icon(), {}};
    for (QAbstractButton* button : box->buttons()) {
        answered.buttons << button->text().remove(QLatin1Char('&'));
    }
    boxes << answered;
    seen << QStringLiteral("%1|%2|%3").arg(answered.title, answered.text).arg(int(answered.icon));
    box->buttons().constFirst()->click();
}

void ModalAnswerer::answerFileDialog(QFileDialog* dialog) {
    seen << QStringLiteral("file dialog");
    offered << (dialog->selectedFiles().isEmpty() ? QString() : dialog->selectedFiles().first());
    if (saveAs.isEmpty()) {
        dialog->reject();
        return;
    }
    // selectFile() leaves the name box alone while it has the focus, so the name is typed into
    // it as a user would.
    const QFileInfo target(saveAs);
    dialog->setDirectory(target.absolutePath());
    dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(target.fileName());
    static_cast<QDialog*>(dialog)->accept();
}
