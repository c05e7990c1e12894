// The program's exit with every camera provider asked: a PipeWire daemon listens (the private
// session of tests/support/with-pipewire) and a media controller node is there, so both the
// PipeWire and the libcamera provider are asked for cameras, as on a laptop whose camera works
// only through libcamera. Their threads start and end inside the program; an exit that corrupts
// the heap aborts in glibc's clean-up of an ending thread.
#include "Checks.h"
#include "TestRunner.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

// Whether process `pid` catches SIGTERM yet: the program has put its handlers in place.
bool catchesTerminate(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return false;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:")) {
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1U;
        }
    }
    return false;
}

QProcessEnvironment programEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_LOGGING_RULES"),
                       QStringLiteral("vistrel.capture*.debug=true;qt.qpa.*=false"));
    // glibc checks the heap's consistency on every call and aborts at the first fault.
    environment.insert(QStringLiteral("MALLOC_CHECK_"), QStringLiteral("3"));
    return environment;
}

// What a heap fault or a crash leaves in the error output.
const QStringList CrashTexts = {QStringLiteral("tcache"),      QStringLiteral("free():"),
                                QStringLiteral("malloc"),      QStringLiteral("double free"),
                                QStringLiteral("corrupted"),   QStringLiteral("Aborted"),
                                QStringLiteral("Segmentation")};

void expectCleanExit(QProcess& program) {
    QVERIFY(program.waitForFinished(60000));
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    QVERIFY2(program.exitStatus() == QProcess::NormalExit, qPrintable(errors));
    QCOMPARE(program.exitCode(), 0);
    for (const QString& text : CrashTexts) {
        QVERIFY2(!errors.contains(text), qPrintable(errors));
    }
    // Both providers were asked: none was left out as unreachable.
    QVERIFY2(!errors.contains(QStringLiteral("camera providers left out")), qPrintable(errors));
}

} // namespace

class TestEveryProvider : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("PIPEWIRE_FIXTURE_NODE_NAME") ||
            QDir(QStringLiteral("/dev"))
                .entryList({QStringLiteral("media*")}, QDir::System)
                .isEmpty()) {
            QSKIP("run the test under tests/support/with-pipewire --media-node");
        }
    }

    // The program started, asked to end as the system asks at shutdown, ten times: each time it
    // ends through its exit steps with exit code 0.
    void endsCleanlyAfterListingTheCameras() {
        for (int run = 0; run < 10; ++run) {
            QTemporaryDir folder;
            QProcess program;
            program.setProcessEnvironment(programEnvironment());
            program.setWorkingDirectory(folder.path());
            program.start(QStringLiteral(VISTREL_PROGRAM), {});
            QVERIFY(program.waitForStarted());
            QTRY_VERIFY_WITH_TIMEOUT(catchesTerminate(program.processId()), 30000);
            // The window is built once the cameras are listed; a moment later it is shown.
            QTest::qWait(500);
            QCOMPARE(::kill(pid_t(program.processId()), SIGTERM), 0);
            expectCleanExit(program);
            RETURN_IF_FAILED();
        }
    }

    // The main window started on the PipeWire camera, two pictures taken, the program ended, five
    // times: the camera's threads end with it.
    void endsCleanlyAfterPicturesFromThePipeWireCamera() {
        for (int run = 0; run < 5; ++run) {
            QTemporaryDir folder;
            QProcess driver;
            driver.setProcessEnvironment(programEnvironment());
            driver.setWorkingDirectory(folder.path());
            driver.start(QStringLiteral(VISTREL_CAMERA_SNAPSHOTS),
                         {QStringLiteral("--pictures"), QStringLiteral("2")});
            QVERIFY(driver.waitForStarted());
            expectCleanExit(driver);
            RETURN_IF_FAILED();
        }
    }
};

VISTREL_TEST_CLASS(TestEveryProvider, "realcam_every_provider");

#include "tst_everyprovider.moc"
