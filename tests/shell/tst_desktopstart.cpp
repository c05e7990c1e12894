// The program started as its desktop entry starts it, from the menu, under a window manager on a
// private X server (tests/support/with-window-manager): in the home folder, which has no images
// folder. It works in the Vistrel folder of the user's pictures folder, made when missing, and
// its window's class on X11 is the one the desktop entry names, which ties the two together. A
// start from a terminal, without the entry's option, works where it was started.
#include "Checks.h"
#include "Files.h"
#include "TestRunner.h"
#include "X11Display.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A value of the desktop entry's [Desktop Entry] group, as the build configured it.
QString desktopEntryValue(const QString& key) {
    const QString entry = QString::fromUtf8(fileContents(QStringLiteral(VISTREL_DESKTOP_FILE)));
    for (const QString& line : entry.split(QLatin1Char('\n'))) {
        if (line.startsWith(key + QLatin1Char('='))) {
            return line.mid(key.size() + 1);
        }
    }
    return {};
}

// The arguments the desktop entry starts the program with, after its path.
QStringList desktopEntryArguments() {
    QStringList exec = desktopEntryValue(QStringLiteral("Exec")).split(QLatin1Char(' '));
    if (exec.isEmpty() || !exec.first().endsWith(QStringLiteral("/vistrel"))) {
        return {QStringLiteral("(the desktop entry does not start vistrel)")};
    }
    exec.removeFirst();
    return exec;
}

// A home folder of its own: the program's environment with HOME there and no folder settings
// but the home folder's.
struct Home {
    QTemporaryDir folder;
    QString path() const { return folder.path(); }

    QProcessEnvironment environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), path());
        environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
        return environment;
    }
};

QString workingFolder(qint64 pid) {
    return QFile::symLinkTarget(QStringLiteral("/proc/%1/cwd").arg(pid));
}

} // namespace

class TestDesktopStart : public QObject {
    Q_OBJECT

    // The program's first shown window, once it shows one.
    xcb_window_t firstWindow(const QProcess& program) {
        QList<xcb_window_t> windows;
        const bool shownOrEnded = QTest::qWaitFor(
            [&] {
                windows = m_display.shownWindowsOf(program.processId());
                return !windows.isEmpty() || program.state() != QProcess::Running;
            },
            60000);
        return shownOrEnded && !windows.isEmpty() ? windows.first() : xcb_window_t(XCB_WINDOW_NONE);
    }

private slots:
    void initTestCase() {
        if (!m_display.isOpen()) {
            QSKIP("needs an X server (run under tests/support/with-window-manager)");
        }
    }

    // Started as the entry starts it, the program works in the pictures folder's Vistrel
    // folder, with an images folder; what was there already stays. Started without the
    // entry's option, it works where it was started, and makes no folder.
    void worksInThePicturesFolder_data() {
        QTest::addColumn<bool>("fromTheMenu");
        QTest::addColumn<QString>("folderSettings");
        QTest::addColumn<bool>("imagesThereAlready");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no folder settings") << true << QString() << false << "Pictures/Vistrel";
        QTest::newRow("pictures folder set") << true << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
                                             << false << "Bilder/Vistrel";
        QTest::newRow("pictures folder set, absolute") << true << "XDG_PICTURES_DIR=\"%1/Fotos\"\n"
                                                       << false << "Fotos/Vistrel";
        QTest::newRow("images there already") << true << QString() << true << "Pictures/Vistrel";
        QTest::newRow("from a terminal") << false << QString() << false << "";
    }

    void worksInThePicturesFolder() {
        QFETCH(bool, fromTheMenu);
        QFETCH(QString, folderSettings);
        QFETCH(bool, imagesThereAlready);
        QFETCH(QString, expected);
        Home home;
        QVERIFY(home.folder.isValid());
        const QDir homeFolder(home.path());
        if (!folderSettings.isEmpty()) {
            QVERIFY(homeFolder.mkpath(QStringLiteral(".config")));
            QFile settings(homeFolder.filePath(QStringLiteral(".config/user-dirs.dirs")));
            QVERIFY(settings.open(QIODevice::WriteOnly));
            settings.write(folderSettings.replace(QStringLiteral("%1"), home.path()).toUtf8());
        }
        const QString earlierPicture = homeFolder.filePath(expected + "/images/img1.BMP");
        if (imagesThereAlready) {
            QVERIFY(homeFolder.mkpath(expected + "/images"));
            QFile picture(earlierPicture);
            QVERIFY(picture.open(QIODevice::WriteOnly));
            picture.write("an earlier picture");
        }
        QProcess program;
        program.setProcessEnvironment(home.environment());
        program.setWorkingDirectory(home.path());
        program.start(QStringLiteral(VISTREL_PROGRAM),
                      fromTheMenu ? desktopEntryArguments() : QStringList());
        QVERIFY(program.waitForStarted());
        const auto end = qScopeGuard([&program] {
            program.kill();
            program.waitForFinished(60000);
        });
        const xcb_window_t window = firstWindow(program);
        if (window == XCB_WINDOW_NONE) {
            QFAIL(program.readAllStandardError().constData());
        }

        const QString folder = homeFolder.filePath(expected);
        QCOMPARE(workingFolder(program.processId()), QFileInfo(folder).canonicalFilePath());
        if (fromTheMenu) {
            QVERIFY(QFileInfo(folder + "/images").isDir());
            QCOMPARE(fileMode(folder + "/images") & 0777, mode_t(0755)); // under umask 022
        } else {
            QVERIFY(!homeFolder.exists(QStringLiteral("Pictures")));
        }
        if (imagesThereAlready) {
            QCOMPARE(fileContents(earlierPicture), QByteArray("an earlier picture"));
        }

        // On X11 the window's class, the second of its two names, is the desktop entry's
        // StartupWMClass; the first, its instance name, is the program's file name.
        const QList<QByteArray> names =
            m_display.property(window, "WM_CLASS").value_or(QByteArray()).split('\0');
        QCOMPARE(names.size(), 3);
        QCOMPARE(QString::fromLatin1(names[1]),
                 desktopEntryValue(QStringLiteral("StartupWMClass")));
        QCOMPARE(QString::fromLatin1(names[0]), QStringLiteral("vistrel"));
    }

    // A pictures folder that cannot be made (a file is in its way) ends the start with exit code
    // 1, told on the error output and, for a start from the menu with no output to read, in the
    // exception report; no main window opens.
    void aPicturesFolderThatCannotBeMadeIsReported() {
        Home home;
        QVERIFY(home.folder.isValid());
        QFile inTheWay(QDir(home.path()).filePath(QStringLiteral("Pictures")));
        QVERIFY(inTheWay.open(QIODevice::WriteOnly));
        inTheWay.close();
        QProcess program;
        program.setProcessEnvironment(home.environment());
        program.setWorkingDirectory(home.path());
        program.start(QStringLiteral(VISTREL_PROGRAM), desktopEntryArguments());
        QVERIFY(program.waitForStarted());
        const auto end = qScopeGuard([&program] {
            program.kill();
            program.waitForFinished(60000);
        });
        const xcb_window_t report = firstWindow(program);
        if (report == XCB_WINDOW_NONE) {
            QFAIL(program.readAllStandardError().constData());
        }
        QCOMPARE(m_display.property(report, "_NET_WM_NAME").value_or("(none)"),
                 QByteArray("Vistrel"));
        QCOMPARE(m_display.shownWindowsOf(program.processId()).size(), 1);
        m_display.askToClose(report);
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        const QString stdErr = QString::fromLocal8Bit(program.readAllStandardError());
        QVERIFY2(stdErr.contains(QStringLiteral("vistrel: Cannot create folder %1/Pictures/Vistrel/"
                                                "images: Not a directory.\n")
                                     .arg(home.path())),
                 qPrintable(stdErr));
    }

    // --help tells where a start from the menu works, for this user.
    void helpNamesThePicturesFolder() {
        Home home;
        QVERIFY(home.folder.isValid());
        QProcess program;
        program.setProcessEnvironment(home.environment());
        program.start(QStringLiteral(VISTREL_PROGRAM), {QStringLiteral("--help")});
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitCode(), 0);
        const QString help = QString::fromLocal8Bit(program.readAllStandardOutput()).simplified();
        QVERIFY2(help.contains(QStringLiteral("--in-pictures-folder")), qPrintable(help));
        QVERIFY2(help.contains(home.path() + QStringLiteral("/Pictures/Vistrel")),
                 qPrintable(help));
        QVERIFY(!QDir(home.path()).exists(QStringLiteral("Pictures")));
    }

private:
    X11Display m_display;
};

VISTREL_TEST_CLASS(TestDesktopStart, "shell_desktop_start");
#include "tst_desktopstart.moc"
