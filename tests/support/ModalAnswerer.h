#pragma once
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

// Answers the modal windows that the code under test opens, from the event loop as a user
// would: every few milliseconds it looks for a new active modal window and answers it once,
// from a posted call (an answer may open a further modal window). By default a message box is
// recorded and answered with its first button (OK); a file dialog is recorded and answered with
// `saveAs`, typed into its name box, or cancelled when that is empty; any other dialog is
// recorded by its title and rejected. A custom action replaces all of that.
class ModalAnswerer : public QObject {
public:
    struct Box {
        QString title;
        QString text;
        QMessageBox::Icon icon;
        QStringList buttons;
    };
    using Action = std::function<void(QWidget* modal)>;

    explicit ModalAnswerer(Action action = {});

    // What was answered, in order: "title|text|icon" for a message box, "file dialog", or the
    // title of another dialog.
    QStringList seen;
    // The message boxes answered, with their buttons.
    QList<Box> boxes;
    // When set, a file dialog is answered by choosing this file.
    QString saveAs;
    // The file names that file dialogs offered when they opened.
    QStringList offered;
    // How many modal windows appeared.
    int modalCount() const { return m_modalCount; }

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void answer(QWidget* modal);
    void answerMessageBox(QMessageBox* box);
    void answerFileDialog(class QFileDialog* dialog);

    Action m_action;
    QPointer<QWidget> m_answered;
    int m_modalCount = 0;
};
