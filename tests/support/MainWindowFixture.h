#pragma once
// A main window on the test camera, in a temporary working folder that has an images folder.

#include "Checks.h"
#include "Colours.h"
#include "ModalAnswerer.h"
#include "TestCamera.h"
#include "TestRunner.h"
#include "Texts.h"
#include "capture/api/CaptureBackend.h"
#include "capture/gstreamer/CaptureSession.h"
#include "capture/gstreamer/CaptureView.h"
#include "capture/gstreamer/GstCaptureBackend.h"
#include "forms/Forms.h"
#include "forms/Unit1.h"
#include "forms/Unit2.h"
#include "framework/TApplication.h"
#include <gst/gst.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

inline testcam::DeviceScript solidCamera(QColor colour = Qt::red) {
    testcam::DeviceScript script;
    script.colour = colour;
    return script;
}

class MainWindowFixture {
public:
    // Installs the test camera and the GStreamer capture backend once per process; call from
    // initTestCase. The camera comes first: the backend's device monitor looks for providers
    // when it is made.
    static void installCamera() {
        gst_init(nullptr, nullptr);
        testcam::TestCamera::install();
        CaptureBackend::install(&backend());
    }

    // The GStreamer backend that installCamera installs, made on first use and released at the
    // end of the run.
    static GstCaptureBackend& backend() {
        static GstCaptureBackend* const Installed = [] {
            auto* made = new GstCaptureBackend;
            TestRunner::atEnd([made] {
                CaptureBackend::install(nullptr);
                delete made;
            });
            return made;
        }();
        return *Installed;
    }

    // What paints the capture window of the main window's last start, or nullptr before one.
    static CaptureView* previewWindow(const TForm1* form) {
        return backend().view(form->Video1->CaptureWindowHandle());
    }
    // The session of that capture window, or nullptr.
    static CaptureSession* previewSession(const TForm1* form) {
        return backend().session(form->Video1->CaptureWindowHandle());
    }

    // Installs the GStreamer capture backend over the machine's own cameras, found by
    // GStreamer's device providers (under tests/webcam/with-webcam, the fake webcams), with the
    // providers left out that the program leaves out; call from initTestCase instead of
    // installCamera.
    static void installMachineCameras() {
        gst_init(nullptr, nullptr);
        CaptureBackend::install(&backend());
    }

    explicit MainWindowFixture(const QList<testcam::DeviceScript>& cameras = {solidCamera()}) {
        testcam::TestCamera::setDevices(cameras);
        open();
    }
    // The main window over the cameras installMachineCameras installed.
    struct MachineCameras {};
    explicit MainWindowFixture(MachineCameras) { open(); }

    void open() {
        QDir(folder.path()).mkdir(QStringLiteral("images"));
        previous = QDir::currentPath();
        QDir::setCurrent(folder.path());
        application = std::make_unique<TApplication>();
        Forms::create(*application);
        form = Form1;
        form->show();
        catcher = std::make_unique<ModalAnswerer>();
    }

    ~MainWindowFixture() {
        catcher.reset();
        application.reset(); // destroys the forms
        QDir::setCurrent(previous);
    }

    void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }
    QString path(const QString& name) const { return folder.filePath(name); }
    QString counters() const {
        return form->Edit3->text() + "/" + form->Edit4->text() + "/" + form->Edit2->text();
    }
    static QColor centreColour(const TImage* image) {
        const QImage& picture = image->Picture();
        return picture.isNull() ? QColor()
                                : picture.pixelColor(picture.width() / 2, picture.height() / 2);
    }

    QTemporaryDir folder;
    QString previous;
    std::unique_ptr<TApplication> application;
    TForm1* form = nullptr;
    std::unique_ptr<ModalAnswerer> catcher;
};
