// The program's command line, run as a user runs it: the built program in a process of its own,
// with no window system to connect to, so that an answer that opened a window would fail.

#include "Checks.h"
#include "ProcessStatus.h"
#include "TestRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <gst/gst.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

class TestCommandLine : public QObject {
    Q_OBJECT

    // Starts the program offscreen in `folder`, which gets an images folder, through the shell
    // command `command`, in which "$VISTREL_PROGRAM" names the program.
    static void startInFolder(QProcess& program, const QTemporaryDir& folder,
                              const QString& command) {
        QVERIFY(folder.isValid());
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("images")));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("VISTREL_PROGRAM"), QStringLiteral(VISTREL_PROGRAM));
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(folder.path());
        program.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
        QVERIFY(program.waitForStarted());
    }

private slots:
    void answersWithoutOpeningWindows_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        const QString version =
            QStringLiteral("^vistrel %1\\n$").arg(QStringLiteral(VISTREL_VERSION));
        const QString usage = QStringLiteral("^Usage: vistrel \\[options\\]\\n(.|\\n)*--version");
        const QString tryHelp = QStringLiteral("\\nTry 'vistrel --help' for more information.\\n$");
        QTest::newRow("--version") << QStringList{"--version"} << 0 << version << "^$";
        QTest::newRow("-v") << QStringList{"-v"} << 0 << version << "^$";
        QTest::newRow("--help") << QStringList{"--help"} << 0 << usage << "^$";
        QTest::newRow("-h") << QStringList{"-h"} << 0 << usage << "^$";
        QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << "^$"
                                        << "^vistrel: Unknown option 'bogus'\\." + tryHelp;
        QTest::newRow("unknown beside Qt's own")
            << QStringList{"-platform", "offscreen", "--nope"} << 2 << "^$"
            << "^vistrel: Unknown option 'nope'\\." + tryHelp;
        QTest::newRow("a value to --version")
            << QStringList{"--version=2"} << 2 << "^$"
            << "^vistrel: Unexpected value after '--version'\\." + tryHelp;
        QTest::newRow("a value to --help")
            << QStringList{"--help=all"} << 2 << "^$"
            << "^vistrel: Unexpected value after '--help'\\." + tryHelp;
        // Qt's own options are known: one left over is told for what it is, not as unknown. The
        // answer comes once the application object exists, after any warning of Qt's own.
        QTest::newRow("Qt's option without its value")
            << QStringList{"-platform", "offscreen", "-style"} << 2 << "^$"
            << "(^|\\n)vistrel: Option '-style' needs a value\\." + tryHelp;
        QTest::newRow("Qt's option, double dash, without its value")
            << QStringList{"-platform", "offscreen", "--stylesheet"} << 2 << "^$"
            << "(^|\\n)vistrel: Option '-stylesheet' needs a value\\." + tryHelp;
        QTest::newRow("Qt's option with its value after '='")
            << QStringList{"-platform", "offscreen", "-session=x"} << 2 << "^$"
            << "(^|\\n)vistrel: Unexpected value after '-session'\\." + tryHelp;
        QTest::newRow("an X11 option on another platform")
            << QStringList{"-platform", "offscreen", "-display", ":0"} << 2 << "^$"
            << "(^|\\n)vistrel: Option '-display' is not taken on the offscreen platform\\." +
                   tryHelp;
        QTest::newRow("a file") << QStringList{"picture.jpg"} << 2 << "^$"
                                << "^vistrel: Unexpected argument 'picture.jpg'"
                                   "(.|\\n)*" +
                                       tryHelp;
    }

    void answersWithoutOpeningWindows() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            environment.remove(QLatin1String(name));
        }
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(VISTREL_PROGRAM), arguments);
        QVERIFY(program.waitForFinished(60000));
        const QString stdOut = QString::fromLocal8Bit(program.readAllStandardOutput());
        const QString stdErr = QString::fromLocal8Bit(program.readAllStandardError());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), exitCode);
        QVERIFY2(QRegularExpression(out).match(stdOut).hasMatch(), qPrintable(stdOut));
        QVERIFY2(QRegularExpression(err).match(stdErr).hasMatch(), qPrintable(stdErr));
    }

    // An answer that cannot be written (a full disk, a closed output) is a failure,
    // told on the error stream, not a success.
    void anAnswerNotWrittenIsAFailure_data() {
        QTest::addColumn<QString>("option");
        QTest::newRow("--version") << "--version";
        QTest::newRow("--help") << "--help";
    }

    void anAnswerNotWrittenIsAFailure() {
        QFETCH(QString, option);
        if (!QFileInfo(QStringLiteral("/dev/full")).isWritable()) {
            QSKIP("this system has no /dev/full");
        }
        QProcess program;
        program.setStandardOutputFile(QStringLiteral("/dev/full"));
        program.start(QStringLiteral(VISTREL_PROGRAM), {option});
        QVERIFY(program.waitForFinished(60000));
        const QString stdErr = QString::fromLocal8Bit(program.readAllStandardError());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        QVERIFY2(stdErr.startsWith(QStringLiteral("vistrel: write error: ")), qPrintable(stdErr));
    }

    // Without a window system to reach (no display, a display that points nowhere, one that
    // refuses the connection), the start fails like any failed start, with exit code 1 and a
    // line that says so, instead of an abort that leaves a core dump behind and advises
    // reinstalling the program.
    void aStartWithoutAWindowSystemFails_data() {
        QTest::addColumn<QString>("display");
        QTest::newRow("no display") << QString();
        QTest::newRow("a display that points nowhere") << "/nonexistent/display:1";
    }

    void aStartWithoutAWindowSystemFails() {
        QFETCH(QString, display);
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            environment.remove(QLatin1String(name));
        }
        if (!display.isEmpty()) {
            environment.insert(QStringLiteral("DISPLAY"), display);
        }
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(VISTREL_PROGRAM), {});
        QVERIFY(program.waitForFinished(60000));
        const QString stdErr = QString::fromLocal8Bit(program.readAllStandardError());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        QVERIFY2(stdErr.contains(QStringLiteral("vistrel: no window system to open the windows "
                                                "on")),
                 qPrintable(stdErr));
        QVERIFY2(!stdErr.contains(QStringLiteral("Reinstalling")), qPrintable(stdErr));
    }

    // A program started with a standard stream closed must not hand that number to a file or
    // connection of its own: every warning it writes to its error output would go there. With
    // the error output closed, the X server's connection took number 2, and the first warning
    // (a camera that could not start) went into it and hung the window for good. The closed
    // streams lead nowhere instead.
    void closedStandardStreamsLeadNowhere_data() {
        QTest::addColumn<QString>("redirections");
        QTest::addColumn<QList<int>>("closed");
        QTest::newRow("all three") << "<&- >&- 2>&-" << QList<int>{0, 1, 2};
        QTest::newRow("error output") << "2>&-" << QList<int>{2};
        QTest::newRow("input") << "<&-" << QList<int>{0};
    }

    void closedStandardStreamsLeadNowhere() {
        QFETCH(QString, redirections);
        QFETCH(QList<int>, closed);
        QTemporaryDir folder;
        QProcess program;
        startInFolder(program, folder, QStringLiteral("exec \"$VISTREL_PROGRAM\" ") + redirections);
        RETURN_IF_FAILED();
        const auto end = qScopeGuard([&program] {
            program.kill();
            program.waitForFinished(60000);
        });
        const QString fds = QStringLiteral("/proc/%1/fd/").arg(program.processId());
        // Once started, the program holds each closed stream's number; before it is, the number
        // is free or held for a moment by the system's loader.
        for (const int fd : closed) {
            QTRY_COMPARE_WITH_TIMEOUT(QFile::symLinkTarget(fds + QString::number(fd)),
                                      QStringLiteral("/dev/null"), 20000);
        }
        QCOMPARE(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(program.processId())),
                 QFileInfo(QStringLiteral(VISTREL_PROGRAM)).canonicalFilePath());
    }

    // The system's requests to end the program (shutting down, the session or terminal gone,
    // Ctrl+C) end it as closing its main window does: through its exit steps, with exit code 0,
    // not cut off by the signal. A signal that the program was started to ignore, as nohup
    // starts it for SIGHUP, stays ignored.
    void endsAsClosedWhenTheSystemAsks_data() {
        QTest::addColumn<int>("request");
        QTest::addColumn<QString>("ignoredAtStart");
        QTest::newRow("SIGTERM") << int(SIGTERM) << QString();
        QTest::newRow("SIGHUP") << int(SIGHUP) << QString();
        QTest::newRow("SIGINT") << int(SIGINT) << QString();
        QTest::newRow("SIGTERM, SIGHUP ignored (nohup)") << int(SIGTERM) << QStringLiteral("HUP");
    }

    void endsAsClosedWhenTheSystemAsks() {
        QFETCH(int, request);
        QFETCH(QString, ignoredAtStart);
        const QString ignore = ignoredAtStart.isEmpty()
                                   ? QString()
                                   : QStringLiteral("trap '' %1; ").arg(ignoredAtStart);
        QTemporaryDir folder;
        QProcess program;
        startInFolder(program, folder, ignore + QStringLiteral("exec \"$VISTREL_PROGRAM\""));
        RETURN_IF_FAILED();
        const auto end = qScopeGuard([&program] {
            program.kill();
            program.waitForFinished(60000);
        });
        // The program answers the requests once its handlers are in place.
        const qint64 pid = program.processId();
        QTRY_VERIFY_WITH_TIMEOUT(ProcessStatus::signalSet(pid, "SigCgt:").contains(SIGTERM), 20000);
        if (!ignoredAtStart.isEmpty()) {
            QVERIFY(ProcessStatus::signalSet(pid, "SigIgn:").contains(SIGHUP));
            QVERIFY(!ProcessStatus::signalSet(pid, "SigCgt:").contains(SIGHUP));
        }
        QCOMPARE(::kill(pid_t(program.processId()), request), 0);
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }

    // The window lists the cameras, so it waits for GStreamer to read its registry cache and load
    // its plugins. When that does not end (a plugin that never finishes loading, or here a named
    // pipe at the cache's name that nobody writes), the user is told what the program waits for
    // and how to find the cause, instead of a silent start that never shows a window.
    void aStartThatWaitsForGStreamerSaysWhy() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString registry = folder.filePath(QStringLiteral("registry.bin"));
        QCOMPARE(::mkfifo(QFile::encodeName(registry).constData(), 0600), 0);
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("GST_REGISTRY"), registry);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(VISTREL_PROGRAM), {});
        QVERIFY(program.waitForStarted());
        QString stdErr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (stdErr += QString::fromLocal8Bit(program.readAllStandardError()))
                .contains(QStringLiteral("GStreamer has not started after 10 s")),
            60000);
        QCOMPARE(program.state(), QProcess::Running);
        QVERIFY2(stdErr.contains(QStringLiteral("GST_DEBUG=")), qPrintable(stdErr));
        program.kill();
        QVERIFY(program.waitForFinished(60000));
    }

    // A warning written to an error output whose reader has gone (a pipe into a pager or a log
    // reader that ended) fails; it does not end the program. Here Qt warns at start that the
    // runtime folder is a file, into a pipe already closed at its other end.
    void aWarningIntoAClosedPipeIsNotTheEnd() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("images")));
        const QString notAFolder = folder.filePath(QStringLiteral("runtime"));
        QFile file(notAFolder);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        int ends[2] = {-1, -1};
        QCOMPARE(::pipe2(ends, O_CLOEXEC), 0);
        ::close(ends[0]);
        const auto closeWriteEnd = qScopeGuard([&ends] { ::close(ends[1]); });
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), notAFolder);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(folder.path());
        const int brokenPipe = ends[1];
        program.setChildProcessModifier([brokenPipe] { ::dup2(brokenPipe, STDERR_FILENO); });
        program.start(QStringLiteral(VISTREL_PROGRAM), {});
        QVERIFY(program.waitForStarted());
        const auto end = qScopeGuard([&program] {
            program.kill();
            program.waitForFinished(60000);
        });
        // The warning comes while the application object is created. The program catches the
        // system's end requests from its first moments, but answers one only after that: ending
        // normally on such a request shows that it lived through the warning.
        QTRY_VERIFY2_WITH_TIMEOUT(
            ProcessStatus::signalSet(program.processId(), "SigCgt:").contains(SIGTERM) ||
                program.state() == QProcess::NotRunning,
            "the program neither ended nor got past its start", 20000);
        QCOMPARE(program.state(), QProcess::Running);
        QCOMPARE(::kill(pid_t(program.processId()), SIGTERM), 0);
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }

    // A PipeWire socket whose daemon does not answer (a daemon that hangs, or a socket nobody
    // serves) keeps the listing of the cameras waiting after GStreamer has started. The user is
    // told that the cameras' listing waits, and for which providers, not that GStreamer's
    // registry cache or plugins do.
    void aStartThatWaitsForTheCameraListSaysWhy() {
        GstPlugin* pipeWire = gst_registry_find_plugin(gst_registry_get(), "pipewire");
        if (pipeWire == nullptr) {
            QSKIP("GStreamer's PipeWire plugin is not installed");
        }
        gst_object_unref(pipeWire);
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        // Listens, and never answers.
        const int daemon = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        QCOMPARE_GE(daemon, 0);
        const auto closeDaemon = qScopeGuard([daemon] { ::close(daemon); });
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(runtime.filePath(QStringLiteral("pipewire-0")));
        QCOMPARE_LT(size_t(path.size()), sizeof address.sun_path);
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        QCOMPARE(::bind(daemon, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        QCOMPARE(::listen(daemon, 4), 0);
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        environment.remove(QStringLiteral("PIPEWIRE_RUNTIME_DIR"));
        environment.remove(QStringLiteral("PIPEWIRE_REMOTE"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(VISTREL_PROGRAM), {});
        QVERIFY(program.waitForStarted());
        const auto end = qScopeGuard([&program] {
            program.kill();
            program.waitForFinished(60000);
        });
        QString stdErr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (stdErr += QString::fromLocal8Bit(program.readAllStandardError())).contains(" 10 s"),
            60000);
        QVERIFY2(stdErr.contains(QStringLiteral("listing the cameras has not ended after 10 s")),
                 qPrintable(stdErr));
        QVERIFY2(stdErr.contains(QStringLiteral("pipewiredeviceprovider")), qPrintable(stdErr));
        QVERIFY2(!stdErr.contains(QStringLiteral("registry")), qPrintable(stdErr));
    }

    // Without GStreamer's V4L2 plugin (gstreamer1.0-plugins-good) no USB or built-in camera can
    // be listed, and the window then looks as on a machine without a camera: the program names
    // the missing plugin, so that a user with a camera knows what to install.
    void aMissingV4l2PluginIsNamed() {
        GstPlugin* core = gst_registry_find_plugin(gst_registry_get(), "coreelements");
        QVERIFY(core != nullptr);
        const QFileInfo coreFile(QString::fromUtf8(gst_plugin_get_filename(core)));
        gst_object_unref(core);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // The system's plugins, all but the V4L2 one.
        const QDir system = coreFile.dir();
        const QDir plugins(folder.filePath(QStringLiteral("plugins")));
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("plugins")));
        for (const QString& name : system.entryList({QStringLiteral("libgst*.so")}, QDir::Files)) {
            if (name != QStringLiteral("libgstvideo4linux2.so")) {
                QVERIFY(QFile::link(system.filePath(name), plugins.filePath(name)));
            }
        }
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("GST_PLUGIN_SYSTEM_PATH"), plugins.path());
        environment.remove(QStringLiteral("GST_PLUGIN_PATH"));
        environment.insert(QStringLiteral("GST_REGISTRY"), folder.filePath("registry.bin"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(VISTREL_PROGRAM), {});
        QVERIFY(program.waitForStarted());
        QString stdErr;
        QTRY_VERIFY_WITH_TIMEOUT((stdErr += QString::fromLocal8Bit(program.readAllStandardError()))
                                     .contains(QStringLiteral("gstreamer1.0-plugins-good")),
                                 60000);
        QVERIFY2(stdErr.contains(QStringLiteral("V4L2")), qPrintable(stdErr));
        program.kill();
        QVERIFY(program.waitForFinished(60000));
    }
};

VISTREL_TEST_CLASS(TestCommandLine, "shell_command_line");
#include "tst_commandline.moc"
