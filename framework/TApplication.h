#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <new>
#include <type_traits>
#include <vector>

// The application object: title, the forms it owns, the event loop and the exception report.
// Construct it after the QApplication; it makes itself the global `Application`.
// NOLINTBEGIN(readability-identifier-naming): names the design gives
class TApplication : public QObject {
    Q_OBJECT

public:
    explicit TApplication(QObject* parent = nullptr);
    ~TApplication() override;

    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // Kept for the program's start-up sequence; there is nothing to prepare.
    void Initialize() {}

    QString Title() const { return m_title; }
    void SetTitle(const QString& title);

    // The title of the running application, or the default title before one exists.
    static QString CurrentTitle();
    static QString DefaultTitle() { return QStringLiteral("Vistrel"); }

    // Creates a form owned by the application. The reference points at the form's storage
    // before its constructor runs, so the constructor may already use it; if the constructor
    // throws, the reference is set back to nullptr and the exception passes on. The first form
    // created becomes the main window.
    template <class T> void CreateForm(T*& reference);

    QWidget* MainForm() const { return m_mainForm; }

    // Shows the main window and runs the event loop until Terminate() or the main window closes.
    void Run();
    // Ends the event loop (or makes the next Run() return at once).
    void Terminate();
    bool Terminated() const { return m_terminated; }

    // Destroys the owned forms, the last created first.
    void DestroyForms();

    // The exception report: the message (with the report's full stop), caption = title, error
    // icon, one OK button. A null pointer reports an empty message.
    void ShowException(const std::exception* error);
    void ShowException(const std::exception& error) { ShowException(&error); }
    void ShowExceptionMessage(const QString& message);

    // The report's text: "." is appended to a non-empty message whose last UTF-8 byte is above
    // '.' (compared unsigned, so a multibyte last character counts as above).
    static QString ExceptionReportText(const QString& message);
    // The message an exception is reported with (empty for a null pointer).
    static QString ExceptionMessage(const std::exception* error);
    // Shows the exception report with the given caption.
    static void ShowExceptionReport(const QString& title, const QString& message);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct OwnedForm {
        QPointer<QWidget> form;
        std::function<void()> destroy;
    };

    void AdoptForm(QWidget* form, std::function<void()> destroy);
    void MainFormClosing();

    QString m_title;
    std::vector<OwnedForm> m_forms;
    QPointer<QWidget> m_mainForm;
    bool m_terminated = false;
};
// NOLINTEND(readability-identifier-naming)

// NOLINTBEGIN(readability-identifier-naming): names the design gives
// The application object while one exists, otherwise nullptr.
extern TApplication* Application;
// NOLINTEND(readability-identifier-naming)

// NOLINTBEGIN(readability-identifier-naming): names the design gives
template <class T> void TApplication::CreateForm(T*& reference) {
    static_assert(std::is_base_of_v<QWidget, T>, "a form is a widget");
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    void* storage = ::operator new(sizeof(T));
    reference = static_cast<T*>(storage);
    T* form = nullptr;
    try {
        form = new (storage) T();
    } catch (...) {
        reference = nullptr;
        ::operator delete(storage);
        throw;
    }
    reference = form;
    AdoptForm(form, [form] {
        form->~T();
        ::operator delete(static_cast<void*>(form));
    });
}
// NOLINTEND(readability-identifier-naming)
