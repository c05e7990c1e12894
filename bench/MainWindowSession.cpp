/*
 * Builds the program's real main window over a bench camera and works it with synthetic clicks on
 * a live event loop. The constructor prepares camera, working folder, application and forms in
 * that order, then hangs a paint counter on each picture. takePicture times a click against those
 * counters, while a timer keeps closing modal boxes. The destructor leaves the temporary folder
 * before the member that owns it is destroyed.
 */
#include "MainWindowSession.h"

#include "BenchCamera.h"
#include "Measure.h"
#include "forms/Forms.h"
#include "forms/Unit1.h"
#include "framework/TApplication.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QTest>

MainWindowSession::MainWindowSession(QSize cameraSize, const QString& format) {
    BenchCamera::use(cameraSize, format);
    QDir(m_folder.path()).mkdir(QStringLiteral("images"));
    m_previous = QDir::currentPath();
    QDir::setCurrent(m_folder.path());
    m_application = std::make_unique<TApplication>();
    Forms::create(*m_application);
    m_window = Form1;
    m_window->show();
    for (TImage* picture : {m_window->Image1, m_window->Image2, m_window->Image3, m_window->Image4,
                            m_window->Image5, m_window->Image6, m_window->Image7}) {
        m_pictures.push_back(std::make_unique<PaintCounter>(picture));
    }
    // The timer also fires inside a modal box's own event loop, so a box opened by a click cannot
    // block it for good. A box still open at the next tick is counted again.
    QObject::connect(&m_modalCloser, &QTimer::timeout, [this] { closeModal(); });
    m_modalCloser.start(200);
    m_window->TrackBar1->setValue(0);
    runFor(50);
}

MainWindowSession::~MainWindowSession() {
    m_modalCloser.stop();
    // Each counter is also a child of its picture, so it must be deleted first; otherwise picture
    // and vector would both delete it.
    m_pictures.clear();
    m_application.reset();
    QDir::setCurrent(m_previous);
}

void MainWindowSession::closeModal() {
    if (QWidget* modal = QApplication::activeModalWidget()) {
        ++m_reports;
        modal->close();
    }
}

bool MainWindowSession::startCamera() {
    QTest::mouseClick(m_window->Button1, Qt::LeftButton);
    runFor(1);
    return m_window->Video1->Enabled();
}

void MainWindowSession::stopCamera() {
    QTest::mouseClick(m_window->Button2, Qt::LeftButton);
    runFor(1);
}

// Edit3 gives the slot, which doubles as the index into m_pictures because Image1 holds index 0:
// slot 3 watches Image4. Empty text reads as 0 and fails. Edit4 must have risen by exactly one at
// the end.
double MainWindowSession::takePicture() {
    const int slot = m_window->Edit3->text().toInt();
    const int taken = m_window->Edit4->text().toInt();
    if (slot < 1 || slot > 6) {
        return -1;
    }
    const PaintCounter& large = *m_pictures[0];
    const PaintCounter& thumbnail = *m_pictures[size_t(slot)];
    const int largeBefore = large.count();
    const int thumbnailBefore = thumbnail.count();
    const double start = Measure::wallSeconds();
    QTest::mouseClick(m_window->Button3, Qt::LeftButton);
    // Polls without sleeping, so no wait is added to the measured time.
    while (large.count() == largeBefore || thumbnail.count() == thumbnailBefore) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (Measure::wallSeconds() - start > 5) {
            return -1;
        }
    }
    const double elapsed = Measure::wallSeconds() - start;
    return m_window->Edit4->text().toInt() == taken + 1 ? elapsed : -1;
}

QString MainWindowSession::imagesPath(const QString& name) const {
    return m_folder.filePath(QStringLiteral("images/") + name);
}

void MainWindowSession::runFor(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}
