// Disk faults through the real main window: no images folder, a read-only images folder, a
// file-size limit reached in the middle of a bitmap and of a JPEG, and images//static.bmp being a
// folder. Each leaves the folder exactly as it was (no partial or temporary file, no earlier
// picture lost), gives its report, and the program goes on once the disk is mended.
#include "Files.h"
#include "MainWindowFixture.h"
#include "TestRunner.h"
#include "Unprivileged.h"

#include <QDirIterator>
#include <QMessageBox>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class DiskFault { NoFolder, ReadOnlyFolder, SizeLimit, StaticIsFolder };
enum class Action { TakePicture, SaveJpeg };

// Every entry under a folder with its bytes ("<folder>" for folders).
QMap<QString, QByteArray> listing(const QString& folder) {
    QMap<QString, QByteArray> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        entries[QDir(folder).relativeFilePath(path)] =
            it.fileInfo().isDir() ? QByteArray("<folder>") : fileContents(path);
    }
    return entries;
}

// Limits the size of files this process writes; a write past it fails with EFBIG instead of
// raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_previous);
        const rlimit limited{bytes, m_previous.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_previous); }

private:
    rlimit m_previous{};
};

} // namespace

class TestDiskFaults : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { MainWindowFixture::installCamera(); }

    void faultLeavesTheFolderAndTheProgramGoesOn_data() {
        QTest::addColumn<DiskFault>("fault");
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("report"); // <jpeg>: the saved JPEG's full name

        const QString noPicture = Texts::NoSnapshot;
        const QString noNewPicture = Texts::NoNewPicture;
        QTest::newRow("no images folder")
            << DiskFault::NoFolder << Action::TakePicture << noPicture;
        QTest::newRow("read-only images folder")
            << DiskFault::ReadOnlyFolder << Action::TakePicture << noNewPicture;
        QTest::newRow("size limit in a bitmap")
            << DiskFault::SizeLimit << Action::TakePicture << noNewPicture;
        QTest::newRow("size limit in a JPEG") << DiskFault::SizeLimit << Action::SaveJpeg
                                              << Texts::report("Cannot create file <jpeg>.");
        QTest::newRow("static.bmp is a folder")
            << DiskFault::StaticIsFolder << Action::TakePicture << noPicture;
    }

    void faultLeavesTheFolderAndTheProgramGoesOn() {
        QFETCH(DiskFault, fault);
        QFETCH(Action, action);
        QFETCH(QString, report);

        MainWindowFixture f;
        TForm1* form = f.form;
        QWidget* const command =
            action == Action::TakePicture ? static_cast<QWidget*>(form->Button3) : form->Image1;
        const QString images = f.path("images");
        const QString jpeg = f.path("images/saved.jpg");
        f.catcher->saveAs = jpeg;
        f.click(form->Button1);
        QTRY_VERIFY(form->Video1->Enabled());

        // Earlier pictures: one capture step and one saved JPEG.
        f.click(form->Button3);
        QCOMPARE(f.counters(), QStringLiteral("2/1/0"));
        f.click(form->Image1);
        QVERIFY(QFileInfo(jpeg).size() > 0);
        const qint64 faultySize =
            QFileInfo(action == Action::SaveJpeg ? jpeg : f.path("images/static.bmp")).size();

        switch (fault) {
        case DiskFault::NoFolder:
            QVERIFY(QDir(images).removeRecursively());
            break;
        case DiskFault::StaticIsFolder:
            QVERIFY(QFile::remove(f.path("images/static.bmp")));
            QVERIFY(QDir(images).mkdir("static.bmp"));
            break;
        case DiskFault::ReadOnlyFolder:
            QVERIFY(chmod(qPrintable(f.folder.path()), 0755) == 0);
            QVERIFY(chmod(qPrintable(images), 0555) == 0);
            break;
        case DiskFault::SizeLimit:
            break;
        }
        const QMap<QString, QByteArray> before = listing(images);
        const qsizetype seenBefore = f.catcher->seen.size();
        {
            std::unique_ptr<Unprivileged> identity;
            std::unique_ptr<FileSizeLimit> limit;
            if (fault == DiskFault::ReadOnlyFolder) {
                identity = std::make_unique<Unprivileged>();
                QVERIFY(faccessat(AT_FDCWD, qPrintable(images), W_OK, AT_EACCESS) != 0);
            }
            if (fault == DiskFault::SizeLimit) {
                // Half the size of the same file written before: the write stops in its middle.
                limit = std::make_unique<FileSizeLimit>(rlim_t(faultySize / 2));
            }
            f.click(command);
        }
        chmod(qPrintable(images), 0755);

        QStringList reports = f.catcher->seen.mid(seenBefore);
        reports.removeAll(QStringLiteral("file dialog"));
        QCOMPARE(reports, QStringList{report.replace("<jpeg>", jpeg)});
        QCOMPARE(f.counters(), QStringLiteral("2/1/0"));
        const QMap<QString, QByteArray> after = listing(images);
        QCOMPARE(after.keys(), before.keys());
        for (const QString& name : before.keys()) {
            QVERIFY2(after[name] == before[name], qPrintable(name + " changed"));
        }

        // The disk is mended: the same command works again.
        if (fault == DiskFault::NoFolder) {
            QVERIFY(QDir(f.folder.path()).mkdir("images"));
        }
        if (fault == DiskFault::StaticIsFolder) {
            QVERIFY(QDir(images).rmdir("static.bmp"));
        }
        const qsizetype seenMended = f.catcher->seen.size();
        f.click(command);
        QCOMPARE(f.catcher->seen.mid(seenMended).filter("|"), QStringList());
        if (action == Action::TakePicture) {
            QCOMPARE(f.counters(), QStringLiteral("3/2/0"));
            QCOMPARE(QImage(f.path("images/img2.BMP")).size(), QSize(640, 480));
        } else {
            QCOMPARE(QImage(jpeg, "JPEG").size(), QSize(640, 480));
        }
    }
};

VISTREL_TEST_CLASS(TestDiskFaults, "reliability_disk_faults");
#include "tst_diskfaults.moc"
