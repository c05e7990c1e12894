// The program's command line, run as a user runs it: the built program in a process of its own,
// with no window system to connect to, so that an answer that opened a window would fail.

#include "TestRunner.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

class TestCommandLine : public QObject {
    Q_OBJECT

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
};

VISTREL_TEST_CLASS(TestCommandLine, "shell_command_line");
#include "tst_commandline.moc"
