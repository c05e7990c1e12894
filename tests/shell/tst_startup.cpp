// The program's start as a user meets it, run as a process of its own: a request to end it that
// comes while it still starts.

#include "Checks.h"
#include "HeldDisplay.h"
#include "ProcessStatus.h"
#include "TestRunner.h"

#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <unistd.h>

class TestStartup : public QObject {
    Q_OBJECT

    // Starts the program in `folder`, which gets an images folder, with `environment` added to
    // the test's own (an empty value removes a variable).
    static void start(QProcess& program, const QTemporaryDir& folder,
                      const QList<std::pair<QString, QString>>& environment) {
        QVERIFY(folder.isValid());
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("images")));
        QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : environment) {
            if (value.isEmpty()) {
                variables.remove(name);
            } else {
                variables.insert(name, value);
            }
        }
        program.setProcessEnvironment(variables);
        program.setWorkingDirectory(folder.path());
        program.start(QStringLiteral(VISTREL_PROGRAM), {});
        QVERIFY(program.waitForStarted());
    }

    // Whether the program has ended, within a minute.
    static bool ended(QProcess& program) {
        return program.state() == QProcess::NotRunning || program.waitForFinished(60000);
    }

    static void stop(QProcess& program) {
        program.kill();
        program.waitForFinished(60000);
    }

private slots:
    // A request to end the program that comes while it still starts, before its windows
    // exist, ends it at once and cleanly, with exit code 0 as "Exit" does, not cut off by the
    // signal (exit status 143, 129 or 130). Here the program is held while it connects to its
    // display, which comes before its windows and before the rest of Qt's start, and the request
    // comes then.
    void endsWhenAskedWhileItConnectsToItsDisplay_data() {
        QTest::addColumn<int>("request");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
        QTest::newRow("SIGINT") << int(SIGINT);
    }

    void endsWhenAskedWhileItConnectsToItsDisplay() {
        QFETCH(int, request);
        HeldDisplay display;
        QVERIFY2(display.failure().isEmpty(), qPrintable(display.failure()));
        QTemporaryDir folder;
        QProcess program;
        // In the sanitizer build: libxkbcommon-x11 hands strndup() a buffer that is not
        // NUL-terminated, which strict string checks report inside Qt's X11 keyboard set-up.
        QString sanitizerOptions = qEnvironmentVariable("ASAN_OPTIONS");
        sanitizerOptions.remove(QStringLiteral("strict_string_checks=1"));
        start(program, folder,
              {{"QT_QPA_PLATFORM", "xcb"},
               {"DISPLAY", display.display()},
               {"WAYLAND_DISPLAY", {}},
               {"XAUTHORITY", {}},
               {"QT_XCB_NO_MITSHM", "1"},
               {"ASAN_OPTIONS", sanitizerOptions}});
        RETURN_IF_FAILED();
        const auto end = qScopeGuard([&program] { stop(program); });
        const qint64 pid = program.processId();
        QTRY_VERIFY_WITH_TIMEOUT(display.connected() || program.state() == QProcess::NotRunning,
                                 60000);
        QVERIFY2(display.connected(), program.readAllStandardError().constData());
        QCOMPARE(::kill(pid_t(pid), request), 0);
        // The signal has reached the program before its display answers.
        QTRY_VERIFY_WITH_TIMEOUT(!ProcessStatus::signalSet(pid, "ShdPnd:").contains(request),
                                 30000);
        display.release();
        QVERIFY(ended(program));
        const QByteArray stdErr = program.readAllStandardError();
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY2(program.exitCode() == 0, stdErr.constData());
    }
};

VISTREL_TEST_CLASS(TestStartup, "shell_startup");
#include "tst_startup.moc"
