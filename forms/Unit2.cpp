#include "forms/Unit2.h"

#include "framework/ButtonKeys.h"
#include "framework/HandlerGuard.h"
#include "framework/LabelFit.h"
#include "framework/LayoutScale.h"
#include "framework/NativeCaption.h"
#include "framework/OuterGeometry.h"
#include "framework/TApplication.h"
#include "resources/BuiltInResources.h"
#include "ui_Unit2.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QImageReader>
#include <QPointer>

// NOLINTBEGIN(readability-identifier-naming): names the design gives
TForm2* Form2 = nullptr;
// NOLINTEND(readability-identifier-naming)

namespace {

// Where the window first appears: the top-left corner of its frame on the screen.
constexpr QPoint FirstPlace(242, 225);

// Reads one of the built-in pictures; Qt's JPEG reader decodes through libjpeg.
QImage builtInPicture(const QString& name) {
    BuiltInResources::load();
    QImageReader reader(QStringLiteral(":/vistrel/") + name);
    QImage picture = reader.read();
    if (picture.isNull()) {
        qWarning("Vistrel: cannot read the built-in picture %s: %s", qPrintable(name),
                 qPrintable(reader.errorString()));
    }
    return picture;
}

} // namespace

TForm2::TForm2(QWidget* parent) : QWidget(parent) {
    Ui::TForm2 layout;
    layout.setupUi(this);
    Button2 = layout.Button2;
    Image1 = layout.Image1;
    Image2 = layout.Image2;
    Label1 = layout.Label1;
    Label2 = layout.Label2;
    Label3 = layout.Label3;
    LayoutScale::apply(this);
    // The layout stores the outer size, frame included; the frame's place on the screen is this.
    OuterGeometry::fit(this, QRect(FirstPlace, size()));
    // Only the main window's closing ends the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    // Shown only modally: while it is open the main window takes no input.
    setWindowModality(Qt::ApplicationModal);
    // Decoded when first shown: the window is built at start-up, before the main window's first
    // paint, but seen only later.
    Image1->SetPictureSource([] { return builtInPicture(QStringLiteral("about-scene.bmp")); });
    Image2->SetPictureSource([] { return builtInPicture(QStringLiteral("about-studio.jpg")); });
    bindHandler(Button2, &QPushButton::clicked, this, &TForm2::Button2Click);
    // Enter presses "Close" while it has the focus; there is no default or cancel button, so
    // Escape does nothing.
    ButtonKeys::install(this);
    // A desktop font wider than the one the layout was made for would cut the labels' texts.
    LabelFit::fitAll(this);
}

TForm2::~TForm2() {
    if (m_modalLoop != nullptr) {
        m_modalLoop->quit();
    }
}

void TForm2::Button2Click(QObject*) {
    Close();
}

void TForm2::Close() {
    if (m_modalLoop != nullptr) {
        m_modalResult = mrCancel;
    }
    close();
}

int TForm2::ShowModal() {
    if (m_modalLoop != nullptr) {
        return mrCancel;
    }
    if (QWidget* grabber = QWidget::mouseGrabber()) {
        grabber->releaseMouse();
    }
    const QPointer<QWidget> previous = QApplication::activeWindow();
    m_modalResult = mrNone;
    // The window has no caption, and the window system is to see none either.
    NativeCaption::clear(this);
    show();
    raise();
    activateWindow();
    if (focusWidget() == nullptr) {
        Button2->setFocus(Qt::ActiveWindowFocusReason);
    }

    QEventLoop loop;
    m_modalLoop = &loop;
    const bool terminating = Application != nullptr && Application->Terminated();
    if (!terminating && isVisible()) {
        loop.exec(QEventLoop::DialogExec);
    }
    m_modalLoop = nullptr;

    hide();
    if (!previous.isNull()) {
        previous->activateWindow();
    }
    if (m_modalResult == mrNone) {
        m_modalResult = mrCancel;
    }
    return m_modalResult;
}

void TForm2::closeEvent(QCloseEvent* event) {
    if (m_modalLoop != nullptr) {
        if (m_modalResult == mrNone) {
            m_modalResult = mrCancel;
        }
        m_modalLoop->quit();
    }
    event->accept();
}
