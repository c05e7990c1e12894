// Disk faults through the real main window: no images folder, a read-only images folder, a full
// and a read-only file system, a file-size limit reached in the middle of a bitmap and of a JPEG,
// a snapshot file that is a folder, a link or read-only, and a JPEG name as long as a name can
// be. A fault is reported as what it is, naming the file and the system's reason, and leaves the
// folder exactly as it was (no partial or temporary file, no earlier picture lost); what the
// program may replace is replaced by a plain new file; and the program goes on once the disk is
// mended. A writer killed in the middle of a write leaves nothing behind either.
#include "Files.h"
#include "MainWindowFixture.h"
#include "MountNamespace.h"
#include "TestRunner.h"
#include "Umask.h"
#include "Unprivileged.h"

#include "io/AtomicFile.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QMessageBox>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <optional>
#include <poll.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

enum class DiskFault {
    NoFolder,
    ImagesIsFile,
    ReadOnlyFolder,
    FullDisk,
    FirstPictureOnFullDisk,
    ReadOnlyDisk,
    SizeLimit,
    StaticIsFolder,
    RingIsFolder,
    StaticIsLink,
    StaticReadOnly,
    LongName,
};
enum class Action { TakePicture, SaveJpeg };

constexpr mode_t SnapshotUmask = 027;
constexpr mode_t NewFileMode = 0666 & ~SnapshotUmask;

// Every entry under a folder with its bytes ("<folder>" for folders, "<link> target" for links).
QMap<QString, QByteArray> listing(const QString& folder) {
    QMap<QString, QByteArray> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        QByteArray& entry = entries[QDir(folder).relativeFilePath(path)];
        if (info.isSymLink()) {
            entry = "<link> " + info.symLinkTarget().toLocal8Bit();
        } else {
            entry = info.isDir() ? QByteArray("<folder>") : fileContents(path);
        }
    }
    return entries;
}

// The report of a write that failed for `error`, as the system words it.
QString writeReport(const QString& name, int error) {
    return Texts::report(Texts::cannotCreateFile(name, error) + '.');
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

// A small file system of its own (tmpfs) mounted on a folder, for a full or read-only disk. It
// needs root; the mount is made in a mount namespace of the test's own, so that a test that dies
// leaves no mount behind.
class SmallDisk {
public:
    static bool possible() { return inOwnMountNamespace(); }
    explicit SmallDisk(const QString& folder) : m_folder(QFile::encodeName(folder)) {
        m_mounted = ::mount("tmpfs", m_folder.constData(), "tmpfs", 0, "size=8m") == 0;
    }
    ~SmallDisk() {
        if (m_mounted) {
            ::umount2(m_folder.constData(), MNT_DETACH);
        }
    }
    bool mounted() const { return m_mounted; }
    bool setReadOnly(bool readOnly) {
        return ::mount(nullptr, m_folder.constData(), nullptr,
                       MS_REMOUNT | (readOnly ? MS_RDONLY : 0), "size=8m") == 0;
    }
    // Fills the disk to the last byte with the file `name`.
    bool fill(const QString& name) {
        const int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT, 0644);
        if (fd < 0) {
            return false;
        }
        const QByteArray block(4096, 'f');
        for (qsizetype size = block.size(); size > 0; size /= 2) {
            while (::write(fd, block.constData(), size_t(size)) > 0) {
            }
        }
        const bool full = errno == ENOSPC;
        ::close(fd);
        return full;
    }

private:
    QByteArray m_folder;
    bool m_mounted = false;
};

// Makes this process see /proc empty and answer linking a file by its descriptor as Linux did
// before 6.10 for a process without CAP_DAC_READ_SEARCH: "No such file or directory". That is a
// chroot or a sandbox without /proc on such a system. For a forked child only: it needs root,
// and the filter stays for the process's life.
bool hideProcAsBefore610() {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", "/proc", "tmpfs", 0, "size=64k") != 0) {
        return false;
    }
    constexpr auto Flags = offsetof(seccomp_data, args) + 4 * sizeof(seccomp_data::args[0]);
    sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_linkat, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, Flags),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, AT_EMPTY_PATH, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOENT),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{sizeof code / sizeof code[0], code};
    return ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Waits for a forked writer that hid /proc first (hideProcAsBefore610) and then exited with the
// error of its writes: that error's text, the text of 0 when every write succeeded, or nothing
// when the system would not let it hide /proc.
std::optional<QString> writerOutcome(pid_t writer) {
    int status = 0;
    if (writer <= 0 || ::waitpid(writer, &status, 0) != writer || !WIFEXITED(status)) {
        return QStringLiteral("the writer did not end normally");
    }
    if (WEXITSTATUS(status) == 255) {
        return std::nullopt;
    }
    return QString::fromLocal8Bit(std::strerror(WEXITSTATUS(status)));
}

// Another user's process that opens every file made in `folder` the moment it appears, until
// `stop` can be read, then reads them all: how many of them held `secret`, or 255 when it could
// not become that user or watch the folder. It tells `ready` once it watches.
int readNewFilesAsAnotherUser(const QByteArray& folder, const QByteArray& secret, int ready,
                              int stop) {
    constexpr uid_t Nobody = 65534;
    const int watch = ::inotify_init1(IN_CLOEXEC);
    if (::setgid(Nobody) != 0 || ::setuid(Nobody) != 0 || watch < 0 ||
        ::inotify_add_watch(watch, folder.constData(), IN_CREATE) < 0) {
        return 255;
    }
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0 || ::write(ready, "r", 1) != 1) {
        return 255;
    }
    std::array<int, 4096> held{};
    size_t count = 0;
    alignas(inotify_event) char events[4096];
    pollfd waits[] = {{watch, POLLIN, 0}, {stop, POLLIN, 0}};
    while (::poll(waits, 2, -1) > 0) {
        if ((waits[0].revents & POLLIN) == 0) {
            break; // only the stop is left to read
        }
        const ssize_t size = ::read(watch, events, sizeof events);
        for (ssize_t at = 0; at < size;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            const int fd =
                event->len > 0 ? ::openat(dirFd, event->name, O_RDONLY | O_NONBLOCK) : -1;
            if (fd >= 0 && count < held.size()) {
                held[count++] = fd;
            }
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    int leaks = 0;
    for (size_t i = 0; i < count; ++i) {
        char bytes[256];
        const ssize_t got = ::pread(held[i], bytes, sizeof bytes, 0);
        leaks += got == secret.size() && QByteArrayView(bytes, got) == secret ? 1 : 0;
    }
    return std::min(leaks, 254);
}

bool needsSmallDisk(DiskFault fault) {
    return fault == DiskFault::FullDisk || fault == DiskFault::FirstPictureOnFullDisk ||
           fault == DiskFault::ReadOnlyDisk;
}

} // namespace

class TestDiskFaults : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { MainWindowFixture::installCamera(); }

    void faultIsReportedAndLeavesTheFolder_data() {
        QTest::addColumn<DiskFault>("fault");
        QTest::addColumn<Action>("action");
        // The report, none when the step succeeds. <jpeg>: the saved JPEG's full name.
        QTest::addColumn<QString>("report");
        // The names in images/ that the step writes anew; all others stay byte for byte.
        QTest::addColumn<QStringList>("written");

        const QString staticFile = QStringLiteral("images//static.bmp");
        const QStringList picture{"static.bmp", "img2.BMP"};
        const QString longName = QString(251, QLatin1Char('n')) + QStringLiteral(".jpg");
        QTest::newRow("no images folder")
            << DiskFault::NoFolder << Action::TakePicture << Texts::NoSnapshot << QStringList();
        // Another program left a file where the folder should be: the folder is what is missing.
        QTest::newRow("images is a file") << DiskFault::ImagesIsFile << Action::TakePicture
                                          << writeReport(staticFile, ENOTDIR) << QStringList();
        QTest::newRow("read-only images folder")
            << DiskFault::ReadOnlyFolder << Action::TakePicture << writeReport(staticFile, EACCES)
            << QStringList();
        QTest::newRow("full disk") << DiskFault::FullDisk << Action::TakePicture
                                   << writeReport(staticFile, ENOSPC) << QStringList();
        QTest::newRow("full disk, first picture")
            << DiskFault::FirstPictureOnFullDisk << Action::TakePicture
            << writeReport(staticFile, ENOSPC) << QStringList();
        QTest::newRow("read-only file system") << DiskFault::ReadOnlyDisk << Action::TakePicture
                                               << writeReport(staticFile, EROFS) << QStringList();
        QTest::newRow("size limit in a bitmap") << DiskFault::SizeLimit << Action::TakePicture
                                                << writeReport(staticFile, EFBIG) << QStringList();
        QTest::newRow("size limit in a JPEG")
            << DiskFault::SizeLimit << Action::SaveJpeg
            << Texts::report(Texts::cannotCreateFile(QStringLiteral("<jpeg>")) + '.')
            << QStringList();
        QTest::newRow("static.bmp is a folder") << DiskFault::StaticIsFolder << Action::TakePicture
                                                << writeReport(staticFile, EISDIR) << QStringList();
        // The latest snapshot is written, but the step reports the ring file and shows nothing.
        QTest::newRow("ring file is a folder")
            << DiskFault::RingIsFolder << Action::TakePicture
            << writeReport(QStringLiteral("images//img2.BMP"), EISDIR) << QStringList{"static.bmp"};
        QTest::newRow("static.bmp links to a set-user-ID file")
            << DiskFault::StaticIsLink << Action::TakePicture << QString() << picture;
        QTest::newRow("static.bmp is mode 000, unprivileged")
            << DiskFault::StaticReadOnly << Action::TakePicture << QString() << picture;
        QTest::newRow("JPEG name of 255 bytes")
            << DiskFault::LongName << Action::SaveJpeg << QString() << QStringList{longName};
    }

    void faultIsReportedAndLeavesTheFolder() {
        QFETCH(DiskFault, fault);
        QFETCH(Action, action);
        QFETCH(QString, report);
        QFETCH(QStringList, written);
        if (needsSmallDisk(fault) && !SmallDisk::possible()) {
            QSKIP("a small file system of its own needs root");
        }

        MainWindowFixture f;
        TForm1* form = f.form;
        QWidget* const command =
            action == Action::TakePicture ? static_cast<QWidget*>(form->Button3) : form->Image1;
        const QString images = f.path("images");
        const QString jpeg = f.path("images/saved.jpg");
        std::unique_ptr<SmallDisk> disk;
        if (needsSmallDisk(fault)) {
            disk = std::make_unique<SmallDisk>(images);
            QVERIFY(disk->mounted());
        }
        f.catcher->saveAs = jpeg;
        f.click(form->Button1);
        QTRY_VERIFY(form->Video1->Enabled());

        // Earlier pictures, red: one capture step and one saved JPEG. The camera then turns
        // blue, so that a new picture can be told from an old one.
        f.click(form->Button3);
        QCOMPARE(f.counters(), QStringLiteral("2/1/0"));
        f.click(form->Image1);
        QCOMPARE_GT(QFileInfo(jpeg).size(), 0);
        const qint64 faultySize =
            QFileInfo(action == Action::SaveJpeg ? jpeg : f.path("images/static.bmp")).size();
        testcam::TestCamera::setColour(0, Qt::blue);
        QTRY_VERIFY(nearColour(
            MainWindowFixture::previewWindow(form)->grab().toImage().pixelColor(5, 5), Qt::blue));
        const QImage shownBefore = form->Image1->Picture();

        const QString suidFile = f.path("suid");
        const QByteArray suidBytes("#!/bin/sh\n");
        switch (fault) {
        case DiskFault::NoFolder:
            QVERIFY(QDir(images).removeRecursively());
            break;
        case DiskFault::ImagesIsFile: {
            QVERIFY(QDir(images).removeRecursively());
            QFile file(images);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write("not a folder"), 12);
            break;
        }
        case DiskFault::StaticIsFolder:
            QVERIFY(QFile::remove(f.path("images/static.bmp")));
            QVERIFY(QDir(images).mkdir("static.bmp"));
            break;
        case DiskFault::RingIsFolder:
            QVERIFY(QDir(images).mkdir("img2.BMP"));
            break;
        case DiskFault::ReadOnlyFolder:
            QCOMPARE(chmod(qPrintable(f.folder.path()), 0755), 0);
            QCOMPARE(chmod(qPrintable(images), 0555), 0);
            break;
        case DiskFault::FirstPictureOnFullDisk:
            QVERIFY(QFile::remove(f.path("images/static.bmp")));
            QVERIFY(QFile::remove(f.path("images/img1.BMP")));
            QVERIFY(disk->fill(f.path("images/filler")));
            break;
        case DiskFault::FullDisk:
            QVERIFY(disk->fill(f.path("images/filler")));
            break;
        case DiskFault::ReadOnlyDisk:
            QVERIFY(disk->setReadOnly(true));
            break;
        case DiskFault::StaticIsLink: {
            QFile suid(suidFile);
            QVERIFY(suid.open(QIODevice::WriteOnly));
            QCOMPARE(suid.write(suidBytes), suidBytes.size());
            suid.close();
            QCOMPARE(chmod(qPrintable(suidFile), 04755), 0);
            QVERIFY(QFile::remove(f.path("images/static.bmp")));
            QVERIFY(QFile::link(suidFile, f.path("images/static.bmp")));
            break;
        }
        case DiskFault::StaticReadOnly:
            // Folder permissions let the unprivileged user replace files in images/.
            QCOMPARE(chmod(qPrintable(f.folder.path()), 0755), 0);
            QCOMPARE(chmod(qPrintable(images), 0777), 0);
            QCOMPARE(chmod(qPrintable(f.path("images/static.bmp")), 0), 0);
            break;
        case DiskFault::LongName:
            f.catcher->saveAs = f.path("images/" + written.constFirst());
            break;
        case DiskFault::SizeLimit:
            break;
        }
        const QMap<QString, QByteArray> before = listing(images);
        const qsizetype seenBefore = f.catcher->seen.size();
        const QString countersBefore = f.counters();
        QElapsedTimer clock;
        clock.start();
        {
            const Umask mask(SnapshotUmask);
            std::unique_ptr<Unprivileged> identity;
            std::unique_ptr<FileSizeLimit> limit;
            if (fault == DiskFault::ReadOnlyFolder || fault == DiskFault::StaticReadOnly) {
                identity = std::make_unique<Unprivileged>();
                if (fault == DiskFault::ReadOnlyFolder) {
                    QCOMPARE_NE(faccessat(AT_FDCWD, qPrintable(images), W_OK, AT_EACCESS), 0);
                } else {
                    QVERIFY(faccessat(AT_FDCWD, qPrintable(f.path("images/static.bmp")), R_OK,
                                      AT_EACCESS) != 0);
                }
            }
            if (fault == DiskFault::SizeLimit) {
                // Half the size of the same file written before: the write stops in its middle.
                limit = std::make_unique<FileSizeLimit>(rlim_t(faultySize / 2));
            }
            f.click(command);
        }
        // A fault is found at once: the step never waits on the disk.
        QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
        chmod(qPrintable(images), 0755);

        QStringList reports = f.catcher->seen.mid(seenBefore);
        reports.removeAll(QStringLiteral("file dialog"));
        QCOMPARE(reports,
                 report.isEmpty() ? QStringList() : QStringList{report.replace("<jpeg>", jpeg)});

        // Files: the ones written are plain new files of the new picture; all others as before.
        const QMap<QString, QByteArray> after = listing(images);
        QStringList expectedNames = before.keys();
        for (const QString& name : written) {
            if (!expectedNames.contains(name)) {
                expectedNames.append(name);
            }
        }
        expectedNames.sort();
        QCOMPARE(after.keys(), expectedNames);
        for (const QString& name : after.keys()) {
            const QString path = f.path("images/" + name);
            if (!written.contains(name)) {
                QVERIFY2(after[name] == before[name], qPrintable(name + " changed"));
                continue;
            }
            QVERIFY2(after[name] != before.value(name), qPrintable(name + " not written"));
            QCOMPARE(fileMode(path), S_IFREG | NewFileMode);
            // A snapshot is of the new frame; a JPEG is of the large picture, the earlier one.
            const QColor colour = name.endsWith(".jpg") ? Qt::red : Qt::blue;
            QImage picture;
            QVERIFY(picture.loadFromData(after[name]));
            QVERIFY(
                nearColour(picture.pixelColor(picture.width() / 2, picture.height() / 2), colour));
        }
        if (fault == DiskFault::StaticIsLink) {
            QCOMPARE(fileContents(suidFile), suidBytes);
            QCOMPARE(fileMode(suidFile), S_IFREG | 04755);
        }

        // The step's outcome: a new picture everywhere, or none anywhere.
        if (report.isEmpty() && action == Action::TakePicture) {
            QCOMPARE(f.counters(), QStringLiteral("3/2/0"));
            QVERIFY(nearColour(f.centreColour(form->Image1), Qt::blue));
            QVERIFY(nearColour(f.centreColour(form->Image3), Qt::blue));
        } else {
            QCOMPARE(f.counters(), countersBefore);
            QCOMPARE(form->Image1->Picture(), shownBefore);
            QVERIFY(form->Image3->Empty());
        }

        // The disk is mended: the same command works again.
        switch (fault) {
        case DiskFault::NoFolder:
            QVERIFY(QDir(f.folder.path()).mkdir("images"));
            break;
        case DiskFault::ImagesIsFile:
            QCOMPARE(fileContents(images), QByteArray("not a folder"));
            QVERIFY(QFile::remove(images) && QDir(f.folder.path()).mkdir("images"));
            break;
        case DiskFault::StaticIsFolder:
            QVERIFY(QDir(images).rmdir("static.bmp"));
            break;
        case DiskFault::RingIsFolder:
            QVERIFY(QDir(images).rmdir("img2.BMP"));
            break;
        case DiskFault::FullDisk:
        case DiskFault::FirstPictureOnFullDisk:
            QVERIFY(QFile::remove(f.path("images/filler")));
            break;
        case DiskFault::ReadOnlyDisk:
            QVERIFY(disk->setReadOnly(false));
            break;
        default:
            break;
        }
        const qsizetype seenMended = f.catcher->seen.size();
        const int takenBefore = form->Edit4->text().toInt();
        f.click(command);
        QCOMPARE(f.catcher->seen.mid(seenMended).filter("|"), QStringList());
        if (action == Action::TakePicture) {
            QCOMPARE(form->Edit4->text().toInt(), takenBefore + 1);
            const QString ring = QStringLiteral("images/img%1.BMP").arg(takenBefore + 1);
            QCOMPARE(QImage(f.path(ring)).size(), QSize(640, 480));
        } else {
            QCOMPARE(QImage(f.catcher->saveAs, "JPEG").size(), QSize(640, 480));
        }
        const QStringList left =
            QDir(images).entryList({".vistrel-*"}, QDir::AllEntries | QDir::Hidden);
        QCOMPARE(left, QStringList());
    }

    // Where /proc is missing and linking a file by its descriptor needs a privilege (Linux
    // before 6.10), a new file without a name could never be given one: the program's snapshots
    // and the user's JPEG saves are written all the same, new or in place of an earlier file.
    void writesWithoutProc_data() {
        QTest::addColumn<AtomicFile::Existing>("existing");
        QTest::addColumn<bool>("earlier");
        QTest::newRow("snapshot, new") << AtomicFile::Existing::Replace << false;
        QTest::newRow("snapshot over an earlier one") << AtomicFile::Existing::Replace << true;
        QTest::newRow("JPEG, new") << AtomicFile::Existing::Update << false;
        QTest::newRow("JPEG over an earlier one") << AtomicFile::Existing::Update << true;
    }
    void writesWithoutProc() {
        QFETCH(AtomicFile::Existing, existing);
        QFETCH(bool, earlier);
        if (::geteuid() != 0) {
            QSKIP("hiding /proc needs root");
        }
        QTemporaryDir folder;
        const QString target = folder.filePath("static.bmp");
        if (earlier) {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write("earlier"), 7);
        }
        const QByteArray bytes("new picture");

        const pid_t child = ::fork();
        if (child == 0) {
            if (!hideProcAsBefore610()) {
                ::_exit(255);
            }
            ::_exit(AtomicFile::write(target, bytes.constData(), bytes.size(), existing));
        }
        const std::optional<QString> outcome = writerOutcome(child);
        if (!outcome) {
            QSKIP("this system does not let a test hide /proc (no mount namespace or filter)");
        }
        QCOMPARE(*outcome, QString::fromLocal8Bit(std::strerror(0)));
        QCOMPARE(folderEntries(folder.path()), QStringList{"static.bmp"});
        QCOMPARE(fileContents(target), bytes);
    }

    // Where a new file needs a name from the start (no /proc here; file systems without unnamed
    // files, such as network and FUSE ones, behave alike), a picture saved over a private file is
    // never open to another user, not even to one who opens each new file in the folder the
    // moment it appears and reads it later.
    void savedOverAPrivateFileIsNeverOpenToOthers() {
        if (::geteuid() != 0) {
            QSKIP("another user and hiding /proc need root");
        }
        QTemporaryDir folder;
        QCOMPARE(::chmod(qPrintable(folder.path()), 0755), 0);
        const QString target = folder.filePath("private.jpg");
        {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write("earlier"), 7);
        }
        QCOMPARE(::chmod(qPrintable(target), 0600), 0);
        const QByteArray secret("the private picture");

        int ready[2];
        int stop[2];
        QCOMPARE(::pipe(ready), 0);
        QCOMPARE(::pipe(stop), 0);
        const pid_t watcher = ::fork();
        if (watcher == 0) {
            ::close(ready[0]);
            ::close(stop[1]);
            ::_exit(readNewFilesAsAnotherUser(QFile::encodeName(folder.path()), secret, ready[1],
                                              stop[0]));
        }
        QCOMPARE_GT(watcher, 0);
        ::close(ready[1]);
        char answer = 0;
        const bool watching = ::read(ready[0], &answer, 1) == 1;
        ::close(ready[0]);

        const pid_t writer = watching ? ::fork() : -1;
        if (writer == 0) {
            ::close(stop[1]);
            const Umask usual(022);
            if (!hideProcAsBefore610()) {
                ::_exit(255);
            }
            for (int save = 0; save < 300; ++save) {
                const int error = AtomicFile::write(target, secret.constData(), secret.size(),
                                                    AtomicFile::Existing::Update);
                if (error != 0) {
                    ::_exit(error);
                }
            }
            ::_exit(0);
        }
        int writerStatus = 0;
        const bool wrote = writer > 0 && ::waitpid(writer, &writerStatus, 0) == writer;
        ::close(stop[1]);
        int watcherStatus = 0;
        QCOMPARE(::waitpid(watcher, &watcherStatus, 0), watcher);
        ::close(stop[0]);
        QVERIFY(WIFEXITED(watcherStatus));
        if (!watching || WEXITSTATUS(watcherStatus) == 255) {
            QSKIP("this system does not let a test watch a folder as another user");
        }
        QVERIFY(wrote && WIFEXITED(writerStatus));
        if (WEXITSTATUS(writerStatus) == 255) {
            QSKIP("this system does not let a test hide /proc (no mount namespace or filter)");
        }
        QCOMPARE(WEXITSTATUS(writerStatus), 0);
        QCOMPARE(fileContents(target), secret);
        QCOMPARE(int(fileMode(target) & 07777), 0600);
        QCOMPARE(WEXITSTATUS(watcherStatus), 0); // the pictures that the other user read
    }

    // Two programs that save into one folder where new files need a name from the start (two
    // Vistrels started in the same folder, on a file system without unnamed files): neither
    // takes the other's new file for an abandoned one, so every save of both succeeds.
    void twoWritersInOneFolderWithoutProc() {
        if (::geteuid() != 0) {
            QSKIP("hiding /proc needs root");
        }
        QTemporaryDir folder;
        const QByteArray bytes(4096, 'x');
        const auto startWriter = [&](const QString& name) {
            const pid_t writer = ::fork();
            if (writer == 0) {
                if (!hideProcAsBefore610()) {
                    ::_exit(255);
                }
                for (int save = 0; save < 10000; ++save) {
                    const int error =
                        AtomicFile::write(folder.filePath(name), bytes.constData(), bytes.size(),
                                          AtomicFile::Existing::Replace);
                    if (error != 0) {
                        ::_exit(error);
                    }
                }
                ::_exit(0);
            }
            return writer;
        };
        const pid_t writers[] = {startWriter("static.bmp"), startWriter("img1.BMP")};
        for (const pid_t writer : writers) {
            const std::optional<QString> outcome = writerOutcome(writer);
            if (!outcome) {
                QSKIP("this system does not let a test hide /proc (no mount namespace or filter)");
            }
            QCOMPARE(*outcome, QString::fromLocal8Bit(std::strerror(0)));
        }
        QCOMPARE(folderEntries(folder.path()), QStringList({"img1.BMP", "static.bmp"}));
    }

    // A writer killed in the middle of its write (here by the file-size limit's signal) leaves
    // no file behind, and the file it was replacing keeps its bytes.
    void killedWriterLeavesNothing() {
        QTemporaryDir folder;
        const QString target = folder.filePath("static.bmp");
        QFile earlier(target);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        QCOMPARE(earlier.write("earlier"), 7);
        earlier.close();
        const QByteArray bytes(1 << 20, 'x');

        const pid_t child = ::fork();
        if (child == 0) {
            ::prctl(PR_SET_DUMPABLE, 0);
            std::signal(SIGXFSZ, SIG_DFL);
            const auto half = rlim_t(bytes.size() / 2);
            const rlimit limited{half, half};
            ::setrlimit(RLIMIT_FSIZE, &limited);
            AtomicFile::write(target, bytes.constData(), bytes.size(),
                              AtomicFile::Existing::Replace);
            ::_exit(0);
        }
        QCOMPARE_GT(child, 0);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFSIGNALED(status));
        QCOMPARE(WTERMSIG(status), SIGXFSZ);
        QCOMPARE(folderEntries(folder.path()), QStringList{"static.bmp"});
        QCOMPARE(fileContents(target), QByteArray("earlier"));
    }

    // A file of a writer that died between naming its file and renaming it over the old one is
    // removed by the next write into the folder; a file that a living writer holds, or has
    // named and not yet locked, or that is not one of ours by name, is left alone.
    void abandonedFilesAreRemovedOnlyWhenProvablyOurs() {
        QTemporaryDir folder;
        const auto make = [&](const QString& name) {
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write("part"), 4);
        };
        const pid_t ended = ::fork();
        if (ended == 0) {
            ::_exit(0);
        }
        QCOMPARE_GT(ended, 0);
        QCOMPARE(::waitpid(ended, nullptr, 0), ended);
        const QString living = QString::number(::getpid());
        make(QStringLiteral(".vistrel-%1-1.tmp").arg(ended));  // abandoned
        make(".vistrel-2-1.tmp");                              // a living writer's
        make(QStringLiteral(".vistrel-%1-7.tmp").arg(living)); // named, not yet locked
        make(".vistrel-notes.tmp");                            // not a name we give
        make(".vistrel-3-1.tmp.bak");                          // nor this
        RETURN_IF_FAILED();
        const int held = ::open(qPrintable(folder.filePath(".vistrel-2-1.tmp")), O_RDONLY);
        QCOMPARE_GE(held, 0);
        QCOMPARE(::flock(held, LOCK_EX), 0);

        const QByteArray bytes("new");
        QCOMPARE(AtomicFile::write(folder.filePath("static.bmp"), bytes.constData(), bytes.size(),
                                   AtomicFile::Existing::Replace),
                 0);
        ::close(held);
        QStringList left = folderEntries(folder.path());
        left.sort();
        QStringList kept({".vistrel-2-1.tmp", QStringLiteral(".vistrel-%1-7.tmp").arg(living),
                          ".vistrel-3-1.tmp.bak", ".vistrel-notes.tmp", "static.bmp"});
        kept.sort();
        QCOMPARE(left, kept);
        QCOMPARE(fileContents(folder.filePath("static.bmp")), bytes);
    }

    // The files that writes replace are let go of in the background, for both kinds of write.
    // On a disk with room for one more file, as a step writes its two, each write still finds
    // the room of the file replaced just before it, round after round.
    void aDiskWithRoomForOneMoreFileKeepsReplacingIt_data() {
        QTest::addColumn<AtomicFile::Existing>("existing");
        QTest::newRow("snapshots") << AtomicFile::Existing::Replace;
        QTest::newRow("JPEG files") << AtomicFile::Existing::Update;
    }
    void aDiskWithRoomForOneMoreFileKeepsReplacingIt() {
        QFETCH(AtomicFile::Existing, existing);
        if (!SmallDisk::possible()) {
            QSKIP("a small file system of its own needs root");
        }
        QTemporaryDir folder;
        SmallDisk disk(folder.path());
        QVERIFY(disk.mounted());
        const QByteArray bytes(2 << 20, 'p');
        const QStringList names{folder.filePath("static.bmp"), folder.filePath("img1.BMP")};
        for (const QString& name : names) {
            QCOMPARE(AtomicFile::write(name, bytes.constData(), bytes.size(), existing), 0);
        }
        const QString filler = folder.filePath("filler");
        QVERIFY(disk.fill(filler));
        const qint64 room = bytes.size() + (64 << 10);
        QVERIFY(QFile::resize(filler, std::max<qint64>(0, QFileInfo(filler).size() - room)));

        for (int round = 0; round < 10; ++round) {
            for (const QString& name : names) {
                QCOMPARE(AtomicFile::write(name, bytes.constData(), bytes.size(), existing), 0);
            }
        }
        QCOMPARE(fileContents(names[1]), bytes);
    }
};

VISTREL_TEST_CLASS(TestDiskFaults, "reliability_disk_faults");
#include "tst_diskfaults.moc"
