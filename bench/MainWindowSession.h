#pragma once

#include "PaintCounter.h"

#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>
#include <vector>

class TApplication;
class TForm1;

// The real main window on the bench camera, in a temporary working folder with an images
// folder, driven by clicks like a user would. A message box that opens is closed at once and
// counted as a failure.
class MainWindowSession {
public:
    // The bench camera sends `format`: raw YUY2 or MJPEG ("MJPG").
    explicit MainWindowSession(QSize cameraSize, const QString& format = QStringLiteral("YUY2"));
    ~MainWindowSession();

    // Clicks Start Cam; true when the preview runs.
    bool startCamera();
    // Clicks Stop Cam.
    void stopCamera();
    // Clicks Take Picture (no delay) and runs the event loop until the large picture and the
    // new thumbnail have been painted. The seconds this took, or a negative value on failure.
    double takePicture();

    TForm1* form() const { return m_window; }
    QString imagesPath(const QString& name) const;
    int failures() const { return m_reports; }
    // Runs the event loop for `milliseconds`.
    static void runFor(int milliseconds);

private:
    void closeModal();

    QTemporaryDir m_folder;
    QString m_previous;
    std::unique_ptr<TApplication> m_application;
    TForm1* m_window = nullptr;
    std::vector<std::unique_ptr<PaintCounter>> m_pictures; // Image1, then the six thumbnails
    QTimer m_modalCloser;
    int m_reports = 0;
};
