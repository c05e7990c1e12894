#pragma once
#include <QObject>
#include <QStringList>
#include <QTimer>

class QWidget;

// Answers the modal boxes and dialogs that the code under test opens: every few milliseconds it
// looks for the active modal widget, records its window title and text, and closes it
// (OK / reject). Records of message boxes are "caption|text|icon".
class ModalCatcher : public QObject {
    Q_OBJECT

public:
    explicit ModalCatcher(QObject* parent = nullptr);

    QStringList seen;
    // When set, a file dialog is answered by choosing this file; otherwise it is cancelled.
    QString saveAs;
    // File names that file dialogs offered when they opened.
    QStringList offered;

private:
    void poll();
    QTimer timer;
};
