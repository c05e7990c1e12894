#include "Files.h"
#include "TestRunner.h"
#include "Unprivileged.h"
#include "framework/Exception.h"
#include "framework/TImage.h"
#include "framework/TJPEGImage.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using ColourAt = std::function<QRgb(int x, int y)>;

void putU16(QByteArray& bytes, quint16 value) {
    bytes.append(char(value & 0xff)).append(char(value >> 8));
}

void putU32(QByteArray& bytes, quint32 value) {
    putU16(bytes, quint16(value & 0xffff));
    putU16(bytes, quint16(value >> 16));
}

// A bitmap file with a 40-byte info header: 24-bit when the palette is empty, otherwise 8-bit
// with `index` choosing palette entries. Rows are stored bottom-up unless topDown.
QByteArray bitmap(int width, int height, const ColourAt& colour, const QList<QRgb>& palette = {},
                  bool topDown = false) {
    const int bits = palette.isEmpty() ? 24 : 8;
    const int rowBytes = (width * bits + 31) / 32 * 4;
    const quint32 offset = 14 + 40 + 4 * quint32(palette.size());
    QByteArray bytes("BM");
    putU32(bytes, offset + quint32(rowBytes * height));
    putU32(bytes, 0);
    putU32(bytes, offset);
    putU32(bytes, 40);
    putU32(bytes, quint32(width));
    putU32(bytes, quint32(topDown ? -height : height));
    putU16(bytes, 1);
    putU16(bytes, quint16(bits));
    putU32(bytes, 0);
    putU32(bytes, quint32(rowBytes * height));
    putU32(bytes, 2835);
    putU32(bytes, 2835);
    putU32(bytes, quint32(palette.size()));
    putU32(bytes, 0);
    for (QRgb entry : palette) {
        bytes.append(char(qBlue(entry))).append(char(qGreen(entry))).append(char(qRed(entry)));
        bytes.append(char(0));
    }
    for (int row = 0; row < height; ++row) {
        const int y = topDown ? row : height - 1 - row;
        QByteArray line;
        for (int x = 0; x < width; ++x) {
            const QRgb c = colour(x, y);
            if (palette.isEmpty()) {
                line.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c)));
            } else {
                line.append(char(palette.indexOf(c)));
            }
        }
        line.resize(rowBytes, '\0');
        bytes += line;
    }
    return bytes;
}

QImage expected(int width, int height, const ColourAt& colour) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, colour(x, y));
        }
    }
    return image;
}

QRgb gradientColour(int x, int y) {
    return qRgb(40 * x + 3, 70 * y + 5, (x * y * 37) & 0xff);
}

const QList<QRgb> Palette{qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(9, 8, 7)};

QRgb fromPalette(int x, int y) {
    return Palette[(x + 2 * y) % Palette.size()];
}

// A header whose picture claims the given size; the body is a few bytes.
QByteArray headerOnly(qint32 width, qint32 height) {
    QByteArray bytes = bitmap(1, 1, gradientColour);
    bytes.replace(18, 4, QByteArray(4, '\0'));
    bytes.replace(22, 4, QByteArray(4, '\0'));
    for (int i = 0; i < 4; ++i) {
        bytes[18 + i] = char(quint32(width) >> (8 * i));
        bytes[22 + i] = char(quint32(height) >> (8 * i));
    }
    return bytes;
}

bool writeFile(const QString& name, const QByteArray& bytes) {
    QFile file(name);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QImage noise(int width, int height, quint32 seed) {
    QRandomGenerator random(seed);
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Smooth areas and noise, so that both kinds of blocks are encoded.
            const int n = int(random.bounded(256));
            image.setPixel(x, y, x < width / 2 ? qRgb(x * 3, y * 2, n) : qRgb(n, 255 - n, x ^ y));
        }
    }
    return image;
}

} // namespace

class TestFrameworkPictures : public QObject {
    Q_OBJECT

private slots:
    void init();
    void loadBitmap_data();
    void loadBitmap();
    void imagePaintsClippedOrStretched();
    void imageClick();
    void jpegMatchesReferenceEncoder_data();
    void jpegMatchesReferenceEncoder();
    void jpegSaveFailure_data();
    void jpegSaveFailure();

private:
    std::unique_ptr<QTemporaryDir> m_folder;
};

void TestFrameworkPictures::init() {
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    QVERIFY(QDir::setCurrent(m_folder->path()));
}

void TestFrameworkPictures::loadBitmap_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<QString>("error");
    const QString invalid = QStringLiteral("Bitmap image is not valid");
    const QByteArray gradient = bitmap(5, 3, gradientColour);

    QTest::newRow("24-bit, padded rows") << gradient << expected(5, 3, gradientColour) << "";
    QTest::newRow("8-bit with palette")
        << bitmap(3, 2, fromPalette, Palette) << expected(3, 2, fromPalette) << "";
    QTest::newRow("top-down rows")
        << bitmap(2, 3, gradientColour, {}, true) << expected(2, 3, gradientColour) << "";
    QTest::newRow("empty file") << QByteArray("") << QImage() << "";
    QTest::newRow("10 bytes") << gradient.left(10) << QImage() << "Stream read error";
    QTest::newRow("file header only") << gradient.left(14) << QImage() << invalid;
    QTest::newRow("wrong signature")
        << QByteArray(gradient).replace(0, 2, "MB") << QImage() << invalid;
    QTest::newRow("truncated body") << gradient.chopped(4) << QImage() << invalid;
    QTest::newRow("truncated info header") << gradient.left(30) << QImage() << invalid;
    QTest::newRow("huge dimensions") << headerOnly(30000, 30000) << QImage() << invalid;
    QTest::newRow("just over 256 MB") << headerOnly(8193, 8192) << QImage() << invalid;
    QTest::newRow("overflowing dimensions")
        << headerOnly(0x7fffffff, 0x7fffffff) << QImage() << invalid;
    QTest::newRow("zero width") << headerOnly(0, 3) << QImage() << invalid;
    QTest::newRow("negative width") << headerOnly(-3, 3) << QImage() << invalid;
}

void TestFrameworkPictures::loadBitmap() {
    QFETCH(QByteArray, bytes);
    QFETCH(QImage, picture);
    QFETCH(QString, error);
    TImage image;
    QVERIFY(writeFile(QStringLiteral("old.bmp"), bitmap(1, 1, fromPalette, Palette)));
    image.LoadFromFile(QStringLiteral("old.bmp"));
    const QImage old = image.Picture();
    QVERIFY(!old.isNull());

    QVERIFY(writeFile(QStringLiteral("new.bmp"), bytes));
    try {
        image.LoadFromFile(QStringLiteral("new.bmp"));
        QVERIFY2(error.isEmpty(), "no exception");
    } catch (const Exception& raised) {
        QCOMPARE(raised.Message(), error);
        QCOMPARE(image.Picture(), old);
        return;
    }
    QCOMPARE(image.Empty(), picture.isNull());
    QCOMPARE(image.Picture().convertToFormat(QImage::Format_RGB32), picture);
}

void TestFrameworkPictures::imagePaintsClippedOrStretched() {
    TImage image;
    image.resize(4, 4);
    const QRgb corner[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255)};
    image.SetPicture(expected(2, 2, [&](int x, int y) { return corner[x + 2 * y]; }));

    const QImage clipped = image.grab().toImage();
    QCOMPARE(clipped.pixel(1, 1), corner[3]);
    QCOMPARE(clipped.pixel(0, 1), corner[2]);
    QVERIFY(clipped.pixel(3, 3) != corner[3]);

    image.SetStretch(true);
    const QImage stretched = image.grab().toImage();
    QCOMPARE(stretched.pixel(3, 3), corner[3]);
    QCOMPARE(stretched.pixel(0, 3), corner[2]);
    QCOMPARE(stretched.pixel(3, 0), corner[1]);
}

void TestFrameworkPictures::imageClick() {
    TImage image;
    image.resize(20, 20);
    image.show();
    QSignalSpy clicks(&image, &TImage::clicked);
    QTest::mouseClick(&image, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(clicks.size(), 1);
    QTest::mousePress(&image, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(&image, Qt::LeftButton, {}, QPoint(30, 5));
    QTest::mouseClick(&image, Qt::RightButton, {}, QPoint(5, 5));
    QCOMPARE(clicks.size(), 1);
}

void TestFrameworkPictures::jpegMatchesReferenceEncoder_data() {
    QTest::addColumn<QImage>("picture");
    QTest::newRow("7x5") << noise(7, 5, 1);
    QTest::newRow("1x1") << noise(1, 1, 2);
    QTest::newRow("odd sizes over several MCUs") << noise(37, 19, 3);
    QTest::newRow("output over 64 KB") << noise(301, 203, 4);
    QTest::newRow("from 8-bit palette")
        << expected(9, 7, fromPalette).convertToFormat(QImage::Format_Indexed8, Palette);
}

void TestFrameworkPictures::jpegMatchesReferenceEncoder() {
    QFETCH(QImage, picture);
    const QString cjpeg = QStandardPaths::findExecutable(QStringLiteral("cjpeg"));
    QVERIFY2(!cjpeg.isEmpty(), "cjpeg (libjpeg-turbo-progs) is needed");

    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    QByteArray ppm =
        QStringLiteral("P6\n%1 %2\n255\n").arg(rgb.width()).arg(rgb.height()).toLatin1();
    for (int y = 0; y < rgb.height(); ++y) {
        ppm.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), rgb.width() * 3);
    }
    QVERIFY(writeFile(QStringLiteral("in.ppm"), ppm));
    QProcess process;
    process.start(cjpeg,
                  {"-quality", "90", "-dct", "float", "-outfile", "reference.jpg", "in.ppm"});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);

    TJPEGImage jpeg;
    jpeg.Assign(picture);
    jpeg.SaveToFile(QStringLiteral("ours.jpg"));
    const QByteArray reference = fileContents(QStringLiteral("reference.jpg"));
    QVERIFY(reference.size() > 100);
    QCOMPARE(fileContents(QStringLiteral("ours.jpg")), reference);
}

void TestFrameworkPictures::jpegSaveFailure_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("readOnlyFolder");
    QTest::newRow("read-only folder") << "images/shot.jpg" << true;
    QTest::newRow("missing folder") << "missing/shot.jpg" << false;
    QTest::newRow("name of a folder") << "images" << false;
}

void TestFrameworkPictures::jpegSaveFailure() {
    QFETCH(QString, name);
    QFETCH(bool, readOnlyFolder);
    QVERIFY(QDir().mkdir(QStringLiteral("images")));
    QVERIFY(writeFile(QStringLiteral("images/shot.jpg"), "earlier file"));
    TJPEGImage jpeg;
    jpeg.Assign(noise(8, 8, 5));
    QString message;
    {
        std::unique_ptr<Unprivileged> identity;
        if (readOnlyFolder) {
            QVERIFY(chmod("images", 0555) == 0);
            identity = std::make_unique<Unprivileged>();
            if (!Unprivileged::effective()) {
                QSKIP("cannot drop privileges, so folder permissions do not apply");
            }
        }
        try {
            jpeg.SaveToFile(name);
        } catch (const Exception& error) {
            message = error.Message();
        }
    }
    chmod("images", 0755);
    QCOMPARE(message, QStringLiteral("Cannot create file ") + name);
    QCOMPARE(fileContents(QStringLiteral("images/shot.jpg")), QByteArray("earlier file"));
    QCOMPARE(QDir(QStringLiteral("images")).entryList(QDir::Files | QDir::Hidden),
             QStringList{"shot.jpg"});
    QCOMPARE(QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"images"});
}

VISTREL_TEST_CLASS(TestFrameworkPictures, "framework_pictures");
#include "tst_frameworkpictures.moc"
