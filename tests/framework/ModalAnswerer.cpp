#include "ModalAnswerer.h"

#include <QAbstractButton>
#include <QApplication>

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
            if (window.isNull()) {
                return;
            }
            if (m_action) {
                m_action(window);
            } else if (auto* box = qobject_cast<QMessageBox*>(window.data())) {
                AnswerMessageBox(box);
            }
        },
        Qt::QueuedConnection);
}

void ModalAnswerer::AnswerMessageBox(QMessageBox* box) {
    SeenBox seen{box->windowTitle(), box->text(), box->icon(), {}};
    for (QAbstractButton* button : box->buttons()) {
        seen.buttons << button->text().remove(QLatin1Char('&'));
    }
    m_boxes << seen;
    box->buttons().constFirst()->click();
}
