#pragma once
// TForm2, the about window: two pictures, the product line, the maker's name and address, and
// "Close". It is created hidden at start-up, shown modally from the main window's Help menu,
// and only hidden when closed, so each showing finds it where the user left it.

#include "framework/TImage.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>

class QEventLoop;

// NOLINTBEGIN(readability-identifier-naming): names the design gives
class TForm2 : public QWidget {
    Q_OBJECT

public:
    // The answers ShowModal gives: none yet, or closed without a choice.
    static constexpr int mrNone = 0;
    static constexpr int mrCancel = 2;

    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

    QPushButton* Button2;
    TImage* Image1;
    TImage* Image2;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;

    void Button2Click(QObject* Sender);

    // Shows the window application-modal and returns when it has closed, with its modal
    // result. The rest of the program keeps running (timers, repainting) meanwhile.
    int ShowModal();
    // Closes the window; while it is shown modally this ends ShowModal with mrCancel.
    void Close();
    int ModalResult() const { return m_modalResult; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QEventLoop* m_modalLoop = nullptr;
    int m_modalResult = mrNone;
};
// NOLINTEND(readability-identifier-naming)

// NOLINTBEGIN(readability-identifier-naming): names the design gives
// The about window, created at start-up by the application.
extern TForm2* Form2;
// NOLINTEND(readability-identifier-naming)
