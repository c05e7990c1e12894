#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

// Answers modal windows as they appear, from a polling timer: the test's own code runs inside
// the modal window's event loop. Message boxes are recorded and answered with their first
// button unless a custom action is given.
class ModalAnswerer : public QObject {
public:
    struct SeenBox {
        QString title;
        QString text;
        QMessageBox::Icon icon;
        QStringList buttons;
    };
    using Action = std::function<void(QWidget* modal)>;

    explicit ModalAnswerer(Action action = {});

    const QList<SeenBox>& Boxes() const { return m_boxes; }
    int ModalCount() const { return m_modalCount; }

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void AnswerMessageBox(QMessageBox* box);

    Action m_action;
    QPointer<QWidget> m_answered;
    QList<SeenBox> m_boxes;
    int m_modalCount = 0;
};
