#pragma once

#include <QObject>

class QWidget;

// Enter and Return press the push button that has the focus, as Space does. Qt gives Enter to
// a focused button only inside dialogs (as their default button); the program's windows are
// not dialogs and have no default button, so each push button of a window answers Enter here.
class ButtonKeys : public QObject {
    Q_OBJECT

public:
    // Makes Enter and Return press every push button inside `window`; the filter lives as long
    // as the window.
    static void install(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ButtonKeys(QObject* parent) : QObject(parent) {}
};
