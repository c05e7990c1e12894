#include "framework/TApplication.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>

#include "errors/Exception.h"

// NOLINTBEGIN(readability-identifier-naming): names the design gives
TApplication* Application = nullptr;
// NOLINTEND(readability-identifier-naming)

TApplication::TApplication(QObject* parent) : QObject(parent) {
    SetTitle(DefaultTitle());
    Application = this;
}

TApplication::~TApplication() {
    DestroyForms();
    if (Application == this) {
        Application = nullptr;
    }
}

void TApplication::SetTitle(const QString& title) {
    // Only our own boxes carry the title: Qt's display name would be appended to every window
    // title on X11.
    m_title = title;
}

QString TApplication::CurrentTitle() {
    return Application != nullptr ? Application->Title() : DefaultTitle();
}

void TApplication::AdoptForm(QWidget* form, std::function<void()> destroy) {
    m_forms.push_back({QPointer<QWidget>(form), std::move(destroy)});
    if (m_mainForm.isNull() && m_forms.size() == 1) {
        m_mainForm = form;
        form->installEventFilter(this);
    }
}

void TApplication::DestroyForms() {
    while (!m_forms.empty()) {
        OwnedForm owned = std::move(m_forms.back());
        m_forms.pop_back();
        // A form someone else already deleted is gone; only the live ones are destroyed here.
        if (!owned.form.isNull()) {
            owned.destroy();
        }
    }
    m_mainForm = nullptr;
}

void TApplication::Run() {
    if (m_terminated) {
        return;
    }
    if (!m_mainForm.isNull()) {
        m_mainForm->show();
    }
    QApplication::exec();
}

void TApplication::Terminate() {
    m_terminated = true;
    QCoreApplication::quit();
}

bool TApplication::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_mainForm && event->type() == QEvent::Close) {
        // The form handles the close itself; once it has gone away the program ends.
        QMetaObject::invokeMethod(this, &TApplication::MainFormClosing, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void TApplication::MainFormClosing() {
    if (!m_mainForm.isNull() && !m_mainForm->isVisible()) {
        Terminate();
    }
}

QString TApplication::ExceptionReportText(const QString& message) {
    const QByteArray bytes = message.toUtf8();
    if (!bytes.isEmpty() && static_cast<unsigned char>(bytes.back()) > '.') {
        return message + QLatin1Char('.');
    }
    return message;
}

QString TApplication::ExceptionMessage(const std::exception* error) {
    if (error == nullptr) {
        return QString();
    }
    if (const auto* own = dynamic_cast<const Exception*>(error)) {
        return own->Message();
    }
    return QString::fromUtf8(error->what());
}

void TApplication::ShowException(const std::exception* error) {
    ShowExceptionMessage(ExceptionMessage(error));
}

void TApplication::ShowExceptionMessage(const QString& message) {
    ShowExceptionReport(Title(), message);
}

void TApplication::ShowExceptionReport(const QString& title, const QString& message) {
    QMessageBox box(QMessageBox::Critical, title, ExceptionReportText(message), QMessageBox::Ok,
                    QApplication::activeWindow());
    // The message names files as they are named, markup-like characters included.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
