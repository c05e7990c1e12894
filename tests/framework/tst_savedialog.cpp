#include "Colours.h"
#include "Files.h"
#include "ModalAnswerer.h"
#include "TestRunner.h"
#include "Texts.h"
#include "Umask.h"
#include "Unprivileged.h"

#include "errors/Exception.h"
#include "framework/TJPEGImage.h"
#include "framework/TSaveDialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <climits>
#include <cstring>
#include <grp.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace {

QLineEdit* fileNameEdit(QFileDialog* dialog) {
    return dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

// What is at the chosen name before the save.
enum class AtChosenName { Nothing, File, LinkToFile, DanglingLink };

constexpr mode_t DialogUmask = 027;

// Who owns a link at the chosen name in a shared folder (sticky and writable by everyone).
enum class LinkOwner { User, Folder, Stranger };
constexpr uid_t StrangerId = 54321;
constexpr gid_t SharingGroupId = 54322;

// Saves an 8 × 8 picture of `colour` as a JPEG at `path`: the exception report's text, or an
// empty text when the save succeeded.
QString saveJpeg(const QString& path, QColor colour = Qt::green) {
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(colour);
    TJPEGImage jpeg;
    jpeg.Assign(picture);
    try {
        jpeg.SaveToFile(path);
    } catch (const Exception& error) {
        return error.Message();
    }
    return QString();
}

// A POSIX access control list in the form the system keeps it in a file's extended attribute.
constexpr char AccessList[] = "system.posix_acl_access";
constexpr char DefaultList[] = "system.posix_acl_default";
enum AclTag : quint16 {
    OwnerEntry = 0x01,
    UserEntry = 0x02,
    GroupEntry = 0x04,
    MaskEntry = 0x10,
    OtherEntry = 0x20
};
struct AclEntry {
    AclTag tag;
    quint16 permissions;
    quint32 id = quint32(-1);
};

QByteArray aclBytes(std::initializer_list<AclEntry> entries) {
    QByteArray bytes;
    const auto put = [&bytes](quint32 value, int size) {
        for (int i = 0; i < size; ++i) {
            bytes.append(char((value >> (8 * i)) & 0xff));
        }
    };
    put(2, 4); // the list's version
    for (const AclEntry& entry : entries) {
        put(entry.tag, 2);
        put(entry.permissions, 2);
        put(entry.id, 4);
    }
    return bytes;
}

// A file's access list, or an empty one when it has none beyond its permission bits.
QByteArray accessList(const QString& path) {
    char bytes[1024];
    const ssize_t size = ::getxattr(qPrintable(path), AccessList, bytes, sizeof bytes);
    return size > 0 ? QByteArray(bytes, size) : QByteArray();
}

} // namespace

class TestSaveDialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void settingsOfTheDialog();
    void remembersPathAndCancelKeepsIt();
    void nameFilters_data();
    void nameFilters();
    void savingTheChosenFile_data();
    void savingTheChosenFile();
    void longestPathIsSavedAgain();
    void linkInASharedFolder_data();
    void linkInASharedFolder();
    void replacedFileKeepsItsGroup_data();
    void replacedFileKeepsItsGroup();
    void replacedFileKeepsItsAccessList_data();
    void replacedFileKeepsItsAccessList();

private:
    QTemporaryDir m_folder;

    static void configure(TSaveDialog& dialog) {
        dialog.SetFilter(QStringLiteral("JPEG|*.jpg"));
        dialog.SetDefaultExt(QStringLiteral(".jpg"));
    }
};

// The dialog starts in the working folder (Qt then remembers the folder last visited).
void TestSaveDialog::initTestCase() {
    QVERIFY(m_folder.isValid());
    QVERIFY(QDir::setCurrent(m_folder.path()));
}

void TestSaveDialog::settingsOfTheDialog() {
    TSaveDialog save;
    configure(save);
    QFileDialog* seen = nullptr;
    QStringList filters;
    QString suffix;
    QFileDialog::Options options;
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
    ModalAnswerer answerer([&](QWidget* modal) {
        seen = qobject_cast<QFileDialog*>(modal);
        if (seen == nullptr) {
            return;
        }
        filters = seen->nameFilters();
        suffix = seen->defaultSuffix();
        options = seen->options();
        mode = seen->acceptMode();
        seen->reject();
    });
    QVERIFY(!save.Execute());
    QVERIFY(seen != nullptr);
    QCOMPARE(filters, QStringList{"JPEG (*.jpg)"});
    QCOMPARE(suffix, QStringLiteral("jpg"));
    QVERIFY(options.testFlag(QFileDialog::DontUseNativeDialog));
    QVERIFY(options.testFlag(QFileDialog::DontConfirmOverwrite));
    QCOMPARE(mode, QFileDialog::AcceptSave);
    QVERIFY(save.FileName().isEmpty());
}

void TestSaveDialog::remembersPathAndCancelKeepsIt() {
    const QTemporaryDir& folder = m_folder;
    TSaveDialog save;
    configure(save);
    QString offeredName;
    QString offeredFolder;
    enum { Type, Accept, Cancel } step = Type;
    ModalAnswerer answerer([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (dialog == nullptr) {
            // An overwrite question: refuse it and give up the file dialog, failing the test.
            auto* owner = qobject_cast<QFileDialog*>(modal->parentWidget());
            modal->close();
            if (owner != nullptr) {
                owner->reject();
            }
            return;
        }
        QLineEdit* edit = fileNameEdit(dialog);
        offeredName = edit->text();
        offeredFolder = dialog->directory().absolutePath();
        if (step == Type) {
            edit->clear();
            QTest::keyClicks(edit, QStringLiteral("shot"));
        }
        if (step == Cancel) {
            dialog->reject();
        } else {
            QTest::keyClick(edit, Qt::Key_Return);
        }
    });
    const QString expected = QDir(folder.path()).absoluteFilePath(QStringLiteral("shot.jpg"));

    QVERIFY(save.Execute());
    QCOMPARE(save.FileName(), expected);

    // The chosen file now exists: accepting it again asks nothing.
    QFile(expected).open(QIODevice::WriteOnly);
    QVERIFY(QDir::setCurrent(QDir::rootPath()));
    step = Accept;
    QVERIFY(save.Execute());
    QCOMPARE(offeredName, QStringLiteral("shot.jpg"));
    QCOMPARE(offeredFolder, folder.path());
    QCOMPARE(save.FileName(), expected);
    QCOMPARE(answerer.modalCount(), 2);

    step = Cancel;
    QVERIFY(!save.Execute());
    QCOMPARE(save.FileName(), expected);
}

void TestSaveDialog::nameFilters_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("one type") << "JPEG|*.jpg" << QStringList{"JPEG (*.jpg)"};
    QTest::newRow("two types, several patterns")
        << "Pictures|*.jpg;*.bmp|All|*.*" << QStringList{"Pictures (*.jpg *.bmp)", "All (*.*)"};
    QTest::newRow("empty") << "" << QStringList{};
}

void TestSaveDialog::nameFilters() {
    QFETCH(QString, filter);
    QFETCH(QStringList, shown);
    QCOMPARE(TSaveDialog::NameFilters(filter), shown);
}

void TestSaveDialog::savingTheChosenFile_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<AtChosenName>("existing");
    QTest::addColumn<int>("modeBefore"); // of the file there, or of the link's target
    QTest::addColumn<bool>("saved");
    QTest::addColumn<int>("modeAfter");

    const QString shot = QStringLiteral("shot.jpg");
    QTest::newRow("new file, under the umask")
        << shot << AtChosenName::Nothing << 0 << true << (0666 & ~int(DialogUmask));
    QTest::newRow("file keeps its permissions")
        << shot << AtChosenName::File << 0604 << true << 0604;
    QTest::newRow("read-only file is refused")
        << shot << AtChosenName::File << 0444 << false << 0444;
    QTest::newRow("set-user-ID file loses the bit")
        << shot << AtChosenName::File << 04755 << true << 0755;
    QTest::newRow("sticky, set-group-ID file loses the bits")
        << shot << AtChosenName::File << 03660 << true << 0660;
    QTest::newRow("link is written through")
        << shot << AtChosenName::LinkToFile << 0604 << true << 0604;
    QTest::newRow("link to a read-only file is refused")
        << shot << AtChosenName::LinkToFile << 0444 << false << 0444;
    QTest::newRow("dangling link makes its target")
        << shot << AtChosenName::DanglingLink << 0 << true << (0666 & ~int(DialogUmask));
    QTest::newRow("name of 255 bytes")
        << QString(251, QLatin1Char('n')) + ".jpg" << AtChosenName::Nothing << 0 << true
        << (0666 & ~int(DialogUmask));
    QTest::newRow("name of 80 wide characters")
        << QString(80, QChar(0x65E5)) + ".jpg" << AtChosenName::Nothing << 0 << true
        << (0666 & ~int(DialogUmask));
}

// A JPEG saved to the file chosen in the dialog, as the large picture saves it, by an
// unprivileged user in a folder of their own: the user's own permissions and links are honoured.
void TestSaveDialog::savingTheChosenFile() {
    QFETCH(QString, name);
    QFETCH(AtChosenName, existing);
    QFETCH(int, modeBefore);
    QFETCH(bool, saved);
    QFETCH(int, modeAfter);

    QCOMPARE(chmod(qPrintable(m_folder.path()), 0755), 0);
    const QString folder = m_folder.filePath(QTest::currentDataTag());
    QVERIFY(QDir().mkpath(folder));
    QCOMPARE(chmod(qPrintable(folder), 0777), 0);
    const QString chosen = folder + "/" + name;
    // The file that a save writes: the chosen one, or the one its link leads to.
    const QString file =
        existing == AtChosenName::LinkToFile || existing == AtChosenName::DanglingLink
            ? folder + "/target.jpg"
            : chosen;
    const QByteArray earlier("earlier bytes");

    const Unprivileged identity;
    const Umask mask(DialogUmask);
    if (existing == AtChosenName::File || existing == AtChosenName::LinkToFile) {
        QFile before(file);
        QVERIFY(before.open(QIODevice::WriteOnly));
        QCOMPARE(before.write(earlier), earlier.size());
        before.close();
        QCOMPARE(chmod(qPrintable(file), mode_t(modeBefore)), 0);
        QCOMPARE(int(fileMode(file) & 07777), modeBefore);
    }
    if (existing == AtChosenName::LinkToFile || existing == AtChosenName::DanglingLink) {
        QCOMPARE(::symlink("target.jpg", qPrintable(chosen)), 0);
    }

    TSaveDialog save;
    save.SetFilter(QStringLiteral("JPEG|*.jpg"));
    save.SetDefaultExt(QStringLiteral(".jpg"));
    ModalAnswerer answerer;
    answerer.saveAs = chosen;
    QVERIFY(save.Execute());
    QCOMPARE(save.FileName(), chosen);
    const QString message = saveJpeg(save.FileName());

    QCOMPARE(message, saved ? QString() : Texts::cannotCreateFile(chosen));
    QCOMPARE(int(fileMode(file)), int(S_IFREG) | modeAfter);
    if (saved) {
        QCOMPARE(QImage(file, "JPEG").size(), QSize(8, 8));
    } else {
        QCOMPARE(fileContents(file), earlier);
    }
    if (existing == AtChosenName::LinkToFile || existing == AtChosenName::DanglingLink) {
        QCOMPARE(QFileInfo(chosen).symLinkTarget(), file);
    }
    // Nothing else is left in the folder: no temporary file.
    QStringList expected{QFileInfo(chosen).fileName(), QFileInfo(file).fileName()};
    expected.removeDuplicates();
    expected.sort();
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                    QDir::NoDotAndDotDot),
             expected);
}

// A file whose full path is as long as a path may be is saved through the dialog, and saved over
// again: replacing a file must not need a longer path than the file's own.
void TestSaveDialog::longestPathIsSavedAgain() {
    const QString name = QStringLiteral("shot.jpg");
    const qsizetype longest = PATH_MAX - 1; // bytes, without the terminating zero
    QString folder = m_folder.filePath(QStringLiteral("longest"));
    // Counted in the file name's bytes: the temporary folder's own name may hold characters of
    // more than one byte.
    const auto room = [&] {
        return longest - QFile::encodeName(folder).size() - 2 - QFile::encodeName(name).size();
    };
    while (room() > NAME_MAX) {
        folder += QLatin1Char('/') + QString(200, QLatin1Char('d'));
    }
    folder += QLatin1Char('/') + QString(room(), QLatin1Char('p'));
    QVERIFY(QDir().mkpath(folder));
    const QString chosen = folder + QLatin1Char('/') + name;
    QCOMPARE(QFile::encodeName(chosen).size(), longest);

    TSaveDialog save;
    configure(save);
    ModalAnswerer answerer;
    answerer.saveAs = chosen;
    for (const QColor colour : {QColor(Qt::green), QColor(Qt::blue)}) {
        QVERIFY(save.Execute());
        QCOMPARE(save.FileName(), chosen);
        QCOMPARE(saveJpeg(save.FileName(), colour), QString());
        const QImage saved(chosen, "JPEG");
        QVERIFY(nearColour(saved.pixelColor(4, 4), colour));
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                        QDir::NoDotAndDotDot),
                 QStringList{name});
    }
}

void TestSaveDialog::linkInASharedFolder_data() {
    QTest::addColumn<LinkOwner>("owner");
    QTest::addColumn<bool>("followed");
    QTest::newRow("the user's own link is written through") << LinkOwner::User << true;
    QTest::newRow("the folder owner's link is written through") << LinkOwner::Folder << true;
    QTest::newRow("another user's link is refused") << LinkOwner::Stranger << false;
}

// A name chosen in a shared folder such as /tmp, where another user has planted a link to one of
// the user's own files: as with an ordinary save, the link is followed only when it is the
// user's own or the folder owner's, so that nobody can make the user overwrite their own file.
void TestSaveDialog::linkInASharedFolder() {
    QFETCH(LinkOwner, owner);
    QFETCH(bool, followed);
    if (::geteuid() != 0) {
        QSKIP("giving files to other users and groups needs root");
    }
    QCOMPARE(chmod(qPrintable(m_folder.path()), 0755), 0);
    const QString base = m_folder.filePath(QTest::currentDataTag());
    const QString shared = base + "/shared";
    const QString home = base + "/home";
    QVERIFY(QDir().mkpath(shared) && QDir().mkpath(home));
    // Folders are made with the test's umask, which may shut other users out (077).
    QCOMPARE(chmod(qPrintable(base), 0755), 0);
    QCOMPARE(chmod(qPrintable(shared), 01777), 0);
    QCOMPARE(chmod(qPrintable(home), 0777), 0);
    const QString victim = home + "/thesis.odt";
    const QByteArray precious("precious bytes");
    QFile file(victim);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(precious), precious.size());
    file.close();
    QCOMPARE(chmod(qPrintable(victim), 0666), 0);
    const QString chosen = shared + "/shot.jpg";
    QCOMPARE(::symlink(qPrintable(victim), qPrintable(chosen)), 0);
    const uid_t user = 65534; // the unprivileged identity's
    const uid_t linkOwner =
        owner == LinkOwner::User ? user : (owner == LinkOwner::Folder ? 0 : StrangerId);
    QCOMPARE(::lchown(qPrintable(chosen), linkOwner, linkOwner), 0);

    QString message;
    {
        const Unprivileged identity;
        if (!Unprivileged::effective()) {
            QSKIP("cannot drop privileges, so owners do not matter");
        }
        message = saveJpeg(chosen);
    }

    QCOMPARE(message, followed ? QString() : Texts::cannotCreateFile(chosen));
    QCOMPARE(QFileInfo(chosen).symLinkTarget(), victim);
    if (followed) {
        QCOMPARE(QImage(victim, "JPEG").size(), QSize(8, 8));
    } else {
        QCOMPARE(fileContents(victim), precious);
    }
    QCOMPARE(QDir(shared).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                    QDir::NoDotAndDotDot),
             QStringList{"shot.jpg"});
    QCOMPARE(
        QDir(home).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
        QStringList{"thesis.odt"});
}

void TestSaveDialog::replacedFileKeepsItsGroup_data() {
    QTest::addColumn<bool>("member");
    QTest::addColumn<int>("modeAfter");
    QTest::newRow("the user is in the file's group") << true << 0640;
    QTest::newRow("the user is not in the file's group") << false << 0600;
}

// A saved picture that replaces the user's file shared with one group of users stays theirs:
// the new file keeps the file's group where the user may give it that group, and otherwise
// shares nothing with the group it gets instead.
void TestSaveDialog::replacedFileKeepsItsGroup() {
    QFETCH(bool, member);
    QFETCH(int, modeAfter);
    if (::geteuid() != 0) {
        QSKIP("giving files to other users and groups needs root");
    }
    QCOMPARE(chmod(qPrintable(m_folder.path()), 0755), 0);
    const QString folder = m_folder.filePath(QTest::currentDataTag());
    QVERIFY(QDir().mkpath(folder));
    QCOMPARE(chmod(qPrintable(folder), 0777), 0);
    const QString chosen = folder + "/shot.jpg";
    QFile before(chosen);
    QVERIFY(before.open(QIODevice::WriteOnly));
    QCOMPARE(before.write("earlier"), 7);
    before.close();
    QCOMPARE(::chown(qPrintable(chosen), 65534, SharingGroupId), 0);
    QCOMPARE(chmod(qPrintable(chosen), 0640), 0);

    QString message;
    std::vector<gid_t> groups(size_t(std::max(::getgroups(0, nullptr), 0)));
    QCOMPARE(::getgroups(int(groups.size()), groups.data()), int(groups.size()));
    if (member) {
        QCOMPARE(::setgroups(1, &SharingGroupId), 0);
    }
    bool dropped = false;
    {
        const Unprivileged identity;
        dropped = Unprivileged::effective();
        if (dropped) {
            message = saveJpeg(chosen);
        }
    }
    QCOMPARE(::setgroups(groups.size(), groups.data()), 0);
    if (!dropped) {
        QSKIP("cannot drop privileges, so groups do not matter");
    }

    QCOMPARE(message, QString());
    QCOMPARE(QImage(chosen, "JPEG").size(), QSize(8, 8));
    struct stat info {};
    QCOMPARE(::stat(qPrintable(chosen), &info), 0);
    QCOMPARE(int(info.st_mode & 07777), modeAfter);
    if (member) {
        QCOMPARE(info.st_gid, SharingGroupId);
    }
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                    QDir::NoDotAndDotDot),
             QStringList{"shot.jpg"});
}

void TestSaveDialog::replacedFileKeepsItsAccessList_data() {
    QTest::addColumn<QByteArray>("folderDefault"); // the folder's default list for new files
    QTest::addColumn<QByteArray>("fileList");      // the replaced file's own list
    QTest::addColumn<int>("mode");                 // the replaced file's permission bits

    // Shared with one other user only: the file's group has no access, the list's mask has.
    const QByteArray withOneUser = aclBytes({{OwnerEntry, 6},
                                             {UserEntry, 6, StrangerId},
                                             {GroupEntry, 0},
                                             {MaskEntry, 6},
                                             {OtherEntry, 0}});
    QTest::newRow("a list shared with one user, not the file's group")
        << QByteArray() << withOneUser << 0660;
    QTest::newRow("a file without a list, in a folder whose new files get one")
        << aclBytes({{OwnerEntry, 6},
                     {UserEntry, 6, StrangerId},
                     {GroupEntry, 4},
                     {MaskEntry, 6},
                     {OtherEntry, 0}})
        << QByteArray() << 0640;
}

// A saved picture that replaces a file with an access control list lets in exactly whom the
// file let in: neither the file's group (which the list kept out though its mask reads as the
// group's permission bits) nor a user whom only the folder's list for new files names.
void TestSaveDialog::replacedFileKeepsItsAccessList() {
    QFETCH(QByteArray, folderDefault);
    QFETCH(QByteArray, fileList);
    QFETCH(int, mode);
    const QString folder = m_folder.filePath(QTest::currentDataTag());
    QVERIFY(QDir().mkpath(folder));
    const QString chosen = folder + "/shot.jpg";
    QFile before(chosen);
    QVERIFY(before.open(QIODevice::WriteOnly));
    QCOMPARE(before.write("earlier"), 7);
    before.close();
    QCOMPARE(chmod(qPrintable(chosen), mode_t(mode)), 0);
    const auto setList = [](const QString& path, const char* kind, const QByteArray& list) {
        return list.isEmpty() ||
               ::setxattr(qPrintable(path), kind, list.constData(), size_t(list.size()), 0) == 0;
    };
    if (!setList(chosen, AccessList, fileList) || !setList(folder, DefaultList, folderDefault)) {
        QVERIFY2(errno == EOPNOTSUPP, strerror(errno));
        QSKIP("the file system keeps no access control lists");
    }
    QCOMPARE(accessList(chosen), fileList);

    QCOMPARE(saveJpeg(chosen), QString());

    QCOMPARE(QImage(chosen, "JPEG").size(), QSize(8, 8));
    QCOMPARE(accessList(chosen), fileList);
    QCOMPARE(int(fileMode(chosen) & 07777), mode);
}

VISTREL_TEST_CLASS(TestSaveDialog, "framework_savedialog");
#include "tst_savedialog.moc"
