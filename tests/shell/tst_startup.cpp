// The program's start as a user meets it, run as a process of its own: a request to end it that
// comes while it still starts, a GStreamer start that never ends, and too few file descriptors.

#include "Checks.h"
#include "HeldDisplay.h"
#include "ProcessStatus.h"
#include "TestRunner.h"
#include "shell/FileDescriptors.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

class TestStartup : public QObject {
    Q_OBJECT

    // The name the system gives GStreamer's plugin scanner (gst-plugin-scanner, cut short).
    static constexpr const char* ScannerName = "gst-plugin-scan";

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

    // Waits until the program has caught the system's requests to end it, or has ended.
    static void waitForItsStartOrEnd(QProcess& program) {
        const qint64 pid = program.processId();
        QTRY_VERIFY_WITH_TIMEOUT(program.state() == QProcess::NotRunning ||
                                     ProcessStatus::signalSet(pid, "SigCgt:").contains(SIGTERM),
                                 60000);
    }

    // The soft limit on open files of process `pid`, or -1.
    static qint64 openFilesLimit(qint64 pid) {
        QFile limits(QStringLiteral("/proc/%1/limits").arg(pid));
        if (!limits.open(QIODevice::ReadOnly)) {
            return -1;
        }
        for (const QByteArray& line : limits.readAll().split('\n')) {
            if (line.startsWith("Max open files")) {
                return line.mid(qsizetype(std::strlen("Max open files")))
                    .simplified()
                    .split(' ')
                    .value(0)
                    .toLongLong();
            }
        }
        return -1;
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

    // GStreamer's start cannot be interrupted, and a plugin that never finishes loading makes it
    // last forever; the window waits for it. A request to end the program is still answered then,
    // at once, with exit code 0, and GStreamer's plugin scanner, the process of its own in which
    // the plugin loads, ends with the program instead of staying behind. The request comes
    // during the start, and while the window waits and says that GStreamer has not started.
    void endsWhenAskedWhileGStreamerDoesNotStart_data() {
        QTest::addColumn<bool>("afterTheWarning");
        QTest::newRow("during the start") << false;
        QTest::newRow("while the window waits") << true;
    }

    void endsWhenAskedWhileGStreamerDoesNotStart() {
        QFETCH(bool, afterTheWarning);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString stall = folder.filePath(QStringLiteral("stall"));
        QCOMPARE(::mkfifo(QFile::encodeName(stall).constData(), 0600), 0);
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("no-plugins")));
        int letLoad = -1;
        // A plugin scanner left behind goes on once the pipe closes, and then ends.
        const auto release = qScopeGuard([&letLoad] {
            if (letLoad >= 0) {
                ::close(letLoad);
            }
        });
        QProcess program;
        // GStreamer scans only the stalling plugin, anew, in its plugin scanner.
        start(program, folder,
              {{"QT_QPA_PLATFORM", "offscreen"},
               {"GST_PLUGIN_PATH", VISTREL_STALLING_PLUGIN_DIR},
               {"GST_PLUGIN_PATH_1_0", {}},
               {"GST_PLUGIN_SYSTEM_PATH", folder.filePath(QStringLiteral("no-plugins"))},
               {"GST_PLUGIN_SYSTEM_PATH_1_0", {}},
               {"GST_REGISTRY", folder.filePath(QStringLiteral("registry.bin"))},
               {"GST_REGISTRY_1_0", {}},
               {"GST_REGISTRY_FORK", {}},
               {"VISTREL_TEST_STALL", stall}});
        RETURN_IF_FAILED();
        const auto end = qScopeGuard([&program] { stop(program); });
        const qint64 pid = program.processId();
        // The pipe has a reader once the plugin is being loaded.
        QTRY_VERIFY_WITH_TIMEOUT((letLoad = ::open(QFile::encodeName(stall).constData(),
                                                   O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0 ||
                                     program.state() == QProcess::NotRunning,
                                 60000);
        QVERIFY2(letLoad >= 0, program.readAllStandardError().constData());
        QList<qint64> scanners;
        for (const qint64 child : ProcessStatus::children(pid)) {
            if (ProcessStatus::name(child) == QLatin1String(ScannerName)) {
                scanners << child;
            }
        }
        QCOMPARE(scanners.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(ProcessStatus::signalSet(pid, "SigCgt:").contains(SIGTERM), 60000);
        if (afterTheWarning) {
            QByteArray stdErr;
            QTRY_VERIFY_WITH_TIMEOUT((stdErr += program.readAllStandardError())
                                         .contains("GStreamer has not started after 10 s"),
                                     60000);
        }
        QCOMPARE(::kill(pid_t(pid), SIGTERM), 0);
        QVERIFY2(ended(program), "one request did not end the program");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        const qint64 scanner = scanners.first();
        QTRY_VERIFY2_WITH_TIMEOUT(!ProcessStatus::running(scanner) ||
                                      ProcessStatus::name(scanner) != QLatin1String(ScannerName),
                                  "GStreamer's plugin scanner outlived the program", 30000);
    }

    // The program needs a few dozen file descriptors. With fewer, its window stayed black and
    // answered nothing, not even a request to end it (on X11 its first paint waits forever for a
    // reply whose descriptor the system could not hand over). Now it fails at once with exit
    // code 1 and says why; a limit it may raise itself (ulimit -Sn) it raises.
    void startsOnlyWithTheFileDescriptorsItNeeds_data() {
        QTest::addColumn<int>("soft");
        QTest::addColumn<int>("hard");
        QTest::addColumn<bool>("starts");
        QTest::newRow("ulimit -n 16") << 16 << 16 << false;
        QTest::newRow("ulimit -Sn 16") << 16 << 4096 << true;
    }

    void startsOnlyWithTheFileDescriptorsItNeeds() {
        QFETCH(int, soft);
        QFETCH(int, hard);
        QFETCH(bool, starts);
        QTemporaryDir folder;
        QProcess program;
        program.setChildProcessModifier([soft, hard] {
            const rlimit limit{rlim_t(soft), rlim_t(hard)};
            ::setrlimit(RLIMIT_NOFILE, &limit);
        });
        start(program, folder, {{"QT_QPA_PLATFORM", "offscreen"}});
        RETURN_IF_FAILED();
        const auto end = qScopeGuard([&program] { stop(program); });
        waitForItsStartOrEnd(program);
        if (!starts) {
            QVERIFY2(program.state() == QProcess::NotRunning, "it started with too few");
            const QString stdErr = QString::fromLocal8Bit(program.readAllStandardError());
            QCOMPARE(program.exitStatus(), QProcess::NormalExit);
            QCOMPARE(program.exitCode(), 1);
            QVERIFY2(stdErr.contains(QStringLiteral("vistrel: too few file descriptors")) &&
                         stdErr.contains(QStringLiteral("(ulimit -n %1)").arg(soft)) &&
                         stdErr.contains(QString::fromLocal8Bit(std::strerror(EMFILE))),
                     qPrintable(stdErr));
            return;
        }
        QVERIFY2(program.state() == QProcess::Running, program.readAllStandardError().constData());
        QVERIFY(openFilesLimit(program.processId()) >= FileDescriptors::Needed);
        QCOMPARE(::kill(pid_t(program.processId()), SIGTERM), 0);
        QVERIFY(ended(program));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }
};

VISTREL_TEST_CLASS(TestStartup, "shell_startup");
#include "tst_startup.moc"
