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

MainWindowSession::MainWindowSession(QSize cameraSize) {
    BenchCamera::use(cameraSize);
    QDir(folder.path()).mkdir(QStringLiteral("images"));
    previous = QDir::currentPath();
    QDir::setCurrent(folder.path());
    application = std::make_unique<TApplication>();
    Forms::create(*application);
    window = Form1;
    window->show();
    for (TImage* picture : {window->Image1, window->Image2, window->Image3, window->Image4,
                            window->Image5, window->Image6, window->Image7}) {
        pictures.push_back(std::make_unique<PaintCounter>(picture));
    }
    QObject::connect(&modalCloser, &QTimer::timeout, [this] { closeModal(); });
    modalCloser.start(200);
    window->TrackBar1->setValue(0);
    runFor(50);
}

MainWindowSession::~MainWindowSession() {
    modalCloser.stop();
    pictures.clear();
    application.reset();
    QDir::setCurrent(previous);
}

void MainWindowSession::closeModal() {
    if (QWidget* modal = QApplication::activeModalWidget()) {
        ++reports;
        modal->close();
    }
}

bool MainWindowSession::startCamera() {
    QTest::mouseClick(window->Button1, Qt::LeftButton);
    runFor(1);
    return window->Video1->Enabled();
}

void MainWindowSession::stopCamera() {
    QTest::mouseClick(window->Button2, Qt::LeftButton);
    runFor(1);
}

double MainWindowSession::takePicture() {
    const int slot = window->Edit3->text().toInt();
    const int taken = window->Edit4->text().toInt();
    if (slot < 1 || slot > 6) {
        return -1;
    }
    const PaintCounter& large = *pictures[0];
    const PaintCounter& thumbnail = *pictures[size_t(slot)];
    const int largeBefore = large.count();
    const int thumbnailBefore = thumbnail.count();
    const double start = Measure::wallSeconds();
    QTest::mouseClick(window->Button3, Qt::LeftButton);
    while (large.count() == largeBefore || thumbnail.count() == thumbnailBefore) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (Measure::wallSeconds() - start > 5) {
            return -1;
        }
    }
    const double elapsed = Measure::wallSeconds() - start;
    return window->Edit4->text().toInt() == taken + 1 ? elapsed : -1;
}

QString MainWindowSession::imagesPath(const QString& name) const {
    return folder.filePath(QStringLiteral("images/") + name);
}

void MainWindowSession::runFor(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}
