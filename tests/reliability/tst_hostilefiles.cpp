// Hostile picture files: what another program, or a careless user, can leave at a ring file's
// name, read through the real main window by enlarging thumbnail 1 after one real picture. Each
// must be shown when it is a picture or reported at once with the loader's text, never crash,
// block or swallow memory, and the folder must be left exactly as the other program left it.
// A file that another program changes while the loader has it open is read by the loader
// itself, which lets the test change it between the open and the read.
#include "Checks.h"
#include "MainWindowFixture.h"
#include "ProcessUsage.h"
#include "TestRunner.h"
#include "Unprivileged.h"
#include "capture/gstreamer/DibWriter.h"
#include "errors/Exception.h"
#include "io/BmpLoader.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

// The helpers and the test live in a namespace of their own: in a unity build the test files
// share one translation unit.
namespace hostile {

// How a row sets the ring file up.
struct HostileFile {
    std::function<void(const QString& ring)> prepare;
    bool asUser = false; // read without root's privileges, so that permissions apply
};

// What the large picture shows after the click.
enum class Shows {
    Older,  // the picture it showed before
    Opened, // the blue picture the file held when it was opened
    Nothing,
};

} // namespace hostile

Q_DECLARE_METATYPE(hostile::HostileFile)
Q_DECLARE_METATYPE(hostile::Shows)

namespace hostile {

QByteArray solidBitmap(int width, int height, QColor colour) {
    QImage frame(width, height, QImage::Format_RGB32);
    frame.fill(colour);
    return DibWriter::encode(frame);
}

bool writeFile(const QString& name, const QByteArray& bytes) {
    QFile file(name);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

void putU32(QByteArray& bytes, qsizetype at, quint32 value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = char(value >> (8 * i));
    }
}

// A 24-bit header claiming 8193 x 8192 pixels: one row more than 256 MB at 4 bytes a pixel.
QByteArray overLimitHeader() {
    QByteArray bytes = solidBitmap(1, 1, Qt::blue);
    putU32(bytes, 18, 8193);
    putU32(bytes, 22, 8192);
    return bytes;
}

// An 8-bit run-length bitmap of the given size, with a palette of `colours` entries (blue, then
// white) and `data` as its run-length codes.
QByteArray runLengthBitmap(quint32 width, quint32 height, int colours, const QByteArray& data) {
    QByteArray bytes = solidBitmap(1, 1, Qt::blue).left(54);
    const quint32 offset = 54 + 4 * quint32(colours);
    putU32(bytes, 2, offset + quint32(data.size()));
    putU32(bytes, 10, offset);
    putU32(bytes, 18, width);
    putU32(bytes, 22, height);
    bytes[28] = 8;
    putU32(bytes, 30, 1);
    putU32(bytes, 34, quint32(data.size()));
    putU32(bytes, 46, quint32(colours));
    bytes += QByteArray("\xff\x00\x00\x00", 4);
    for (int i = 1; i < colours; ++i) {
        bytes += QByteArray("\xff\xff\xff\x00", 4);
    }
    return bytes + data;
}

// 68 bytes claiming 67,108,863 rows of one pixel: one pixel, an end of line and the end of the
// bitmap.
QByteArray runLengthBomb() {
    return runLengthBitmap(1, 67108863, 2, QByteArray("\x01\x01\x00\x00\x00\x01", 6));
}

// 1,080 bytes with a full palette claiming 263000 x 255 pixels (about 256 MB), and nothing in
// its data but the end of the bitmap.
QByteArray endCodeOnlyBomb() {
    return runLengthBitmap(263000, 255, 256, QByteArray("\x00\x01", 2));
}

HostileFile writes(const QByteArray& bytes) {
    return {[bytes](const QString& ring) { QVERIFY(writeFile(ring, bytes)); }};
}

HostileFile made(const std::function<int(const QByteArray& ring)>& make) {
    return {[make](const QString& ring) { QCOMPARE(make(QFile::encodeName(ring)), 0); }};
}

HostileFile linkTo(const QByteArray& target) {
    return made([target](const QByteArray& ring) { return symlink(target, ring); });
}

// Each entry of a folder: name, type and mode, and a link's target or a file's size and hash.
QStringList folderState(const QString& folder) {
    QStringList state;
    const QStringList names = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        struct stat info {};
        if (lstat(QFile::encodeName(path).constData(), &info) != 0) {
            state << name + QStringLiteral(" gone");
            continue;
        }
        QString entry = name + QLatin1Char(' ') + QString::number(info.st_mode, 8);
        if (S_ISLNK(info.st_mode)) {
            char target[4096] = {};
            const ssize_t length =
                readlink(QFile::encodeName(path).constData(), target, sizeof target - 1);
            entry += QStringLiteral(" -> ") +
                     QFile::decodeName(QByteArray(target, int(std::max<ssize_t>(length, 0))));
        } else if (S_ISREG(info.st_mode)) {
            QFile file(path);
            QCryptographicHash hash(QCryptographicHash::Sha256);
            if (file.open(QIODevice::ReadOnly)) {
                hash.addData(&file);
            }
            entry += QStringLiteral(" %1 bytes %2")
                         .arg(info.st_size)
                         .arg(QString::fromLatin1(hash.result().toHex()));
        }
        state << entry;
    }
    return state;
}

class TestHostileFiles : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { MainWindowFixture::installCamera(); }

    void hostileFileIsShownOrReported_data() {
        QTest::addColumn<HostileFile>("file");
        QTest::addColumn<QString>("report");
        QTest::addColumn<Shows>("shows");
        const QString cannotOpen =
            Texts::report(Texts::cannotOpenFile(QStringLiteral("images//img1.BMP")) + '.');
        const QString invalid = Texts::report(Texts::InvalidBitmap + '.');
        const QString tooLarge = Texts::report(Texts::TooLargeBitmap + '.');
        const QByteArray blue = solidBitmap(64, 64, Qt::blue);

        QTest::newRow("regular picture") << writes(blue) << "" << Shows::Opened;
        QTest::newRow("empty file") << writes("") << "" << Shows::Nothing;

        QTest::newRow("named pipe")
            << made([](const QByteArray& ring) { return mkfifo(ring, 0644); }) << cannotOpen
            << Shows::Older;
        QTest::newRow("link to the zero device")
            << linkTo("/dev/zero") << cannotOpen << Shows::Older;
        QTest::newRow("link to the random device")
            << linkTo("/dev/urandom") << cannotOpen << Shows::Older;
        QTest::newRow("folder") << made([](const QByteArray& ring) { return mkdir(ring, 0755); })
                                << cannotOpen << Shows::Older;
        QTest::newRow("dangling link") << linkTo("nowhere.bmp") << cannotOpen << Shows::Older;
        QTest::newRow("link loop") << linkTo("img1.BMP") << cannotOpen << Shows::Older;

        HostileFile unreadable = writes(blue);
        unreadable.prepare = [blue](const QString& ring) {
            QVERIFY(writeFile(ring, blue));
            // The user may pass through the folders but not read the file.
            const QString images = QFileInfo(ring).path();
            for (const QString& folder : {QFileInfo(images).path(), images}) {
                QCOMPARE(chmod(QFile::encodeName(folder).constData(), 0755), 0);
            }
            QCOMPARE(chmod(QFile::encodeName(ring).constData(), 0), 0);
        };
        unreadable.asUser = true;
        QTest::newRow("unreadable") << unreadable << cannotOpen << Shows::Older;

        QTest::newRow("picture over 256 MB")
            << writes(overLimitHeader()) << tooLarge << Shows::Older;
        HostileFile oversized = writes(blue);
        oversized.prepare = [blue](const QString& ring) {
            QFile file(ring);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(blue), blue.size());
            QVERIFY(file.resize(BmpLoader::MaxFileBytes + 1)); // sparse: costs no disk space
        };
        QTest::newRow("file over the size limit") << oversized << tooLarge << Shows::Older;
        QTest::newRow("run-length bomb") << writes(runLengthBomb()) << invalid << Shows::Older;
        QTest::newRow("run-length bomb of the end code only")
            << writes(endCodeOnlyBomb()) << invalid << Shows::Older;
    }

    void hostileFileIsShownOrReported() {
        QFETCH(HostileFile, file);
        QFETCH(QString, report);
        QFETCH(Shows, shows);
        MainWindowFixture f;
        f.click(f.form->Button1);
        f.click(f.form->Button3); // one picture of this run: thumbnail 1 answers
        QCOMPARE(f.counters(), QStringLiteral("2/1/0"));
        const QImage older = f.form->Image1->Picture();
        QVERIFY(!older.isNull());

        const QString images = f.path(QStringLiteral("images"));
        const QString ring = f.path(QStringLiteral("images/img1.BMP"));
        QVERIFY(QFile::remove(ring));
        file.prepare(ring);
        RETURN_IF_FAILED();
        const QStringList expected = folderState(images);

        // The peak is read as root: the process's own /proc files are root's while it is not.
        QVERIFY(ProcessUsage::resetPeak());
        const qint64 peakBefore = ProcessUsage::peakResidentKb();
        std::optional<Unprivileged> user;
        if (file.asUser) {
            user.emplace();
            if (!Unprivileged::effective()) {
                QSKIP("cannot drop privileges, so file permissions do not apply");
            }
        }
        QElapsedTimer clock;
        clock.start();
        f.click(f.form->Image2); // enlarges images//img1.BMP
        const qint64 took = clock.elapsed();
        user.reset();
        const qint64 grewKb = ProcessUsage::peakResidentKb() - peakBefore;
        RETURN_IF_FAILED();

        QCOMPARE(f.catcher->seen, report.isEmpty() ? QStringList() : QStringList{report});
        // At once and without a large allocation (a valid picture here is 64 x 64 pixels).
        QVERIFY2(took < 10000, qPrintable(QStringLiteral("the click took %1 ms").arg(took)));
        QVERIFY2(grewKb < 64 * 1024,
                 qPrintable(QStringLiteral("peak memory grew by %1 kB").arg(grewKb)));
        QCOMPARE(folderState(images), expected);
        switch (shows) {
        case Shows::Older:
            QCOMPARE(f.form->Image1->Picture(), older);
            break;
        case Shows::Opened:
            QCOMPARE(f.form->Image1->Picture().size(), QSize(64, 64));
            QVERIFY(nearColour(f.centreColour(f.form->Image1), Qt::blue));
            break;
        case Shows::Nothing:
            QVERIFY(f.form->Image1->Empty());
            break;
        }
        // The large picture offers to save exactly when it shows a picture (the dialog is
        // cancelled); the program goes on as before.
        f.click(f.form->Image1);
        QCOMPARE(f.catcher->seen.count(QStringLiteral("file dialog")),
                 shows == Shows::Nothing ? 0 : 1);
        QCOMPARE(f.counters(), QStringLiteral("2/1/0"));
    }

    // Another program changes the file after the loader has opened and checked it and before it
    // reads: the loader reads what the open file holds by then, the picture that was opened or
    // a file cut short, which is reported as not valid.
    void fileChangedUnderTheReader_data() {
        QTest::addColumn<bool>("replaced"); // or cut short
        QTest::newRow("truncated under the reader") << false;
        QTest::newRow("replaced under the reader") << true;
    }
    void fileChangedUnderTheReader() {
        QFETCH(bool, replaced);
        QTemporaryDir folder;
        const QString ring = folder.filePath(QStringLiteral("img1.BMP"));
        const QString newer = folder.filePath(QStringLiteral("img1.BMP.new"));
        QVERIFY(writeFile(ring, solidBitmap(64, 64, Qt::blue)));
        const auto change = [&](int) {
            if (replaced) {
                QVERIFY(writeFile(newer, solidBitmap(64, 64, Qt::green)));
                QCOMPARE(rename(QFile::encodeName(newer).constData(),
                                QFile::encodeName(ring).constData()),
                         0);
            } else {
                QCOMPARE(truncate(QFile::encodeName(ring).constData(), 1000), 0);
            }
        };
        QImage picture;
        QString error;
        try {
            picture = BmpLoader::decode(BmpLoader::readFile(ring, change));
        } catch (const Exception& raised) {
            error = raised.Message();
        }
        RETURN_IF_FAILED();
        QCOMPARE(error, replaced ? QString() : Texts::InvalidBitmap);
        QCOMPARE(picture.size(), replaced ? QSize(64, 64) : QSize(0, 0));
        if (replaced) {
            QCOMPARE(picture.pixel(32, 32), qRgb(0, 0, 255));
        }
    }
};

VISTREL_TEST_CLASS(TestHostileFiles, "reliability_hostile_files");

} // namespace hostile

#include "tst_hostilefiles.moc"
