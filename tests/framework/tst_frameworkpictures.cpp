/*
 * Checks how TImage decodes bitmap files, paints and takes clicks, and how TJPEGImage saves.
 * Helper functions build the input files byte by byte and the expected pictures pixel by pixel:
 * bitmap() makes ordinary files, while bitmapOf() joins a described header to rows from rowsOf()
 * or to hand-written run-length data. The _data slots turn these into rows, and the tests write
 * the bytes to a file, load it and compare the picture or the text of the exception. Before each
 * row init() moves the process into a fresh temporary folder, which is why the files are named by
 * relative paths.
 */
#include "Files.h"
#include "ProcessUsage.h"
#include "TestRunner.h"
#include "Texts.h"
#include "Unprivileged.h"
#include "errors/Exception.h"
#include "framework/TImage.h"
#include "framework/TJPEGImage.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <array>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using ColourAt = std::function<QRgb(int x, int y)>;

// Appends the low byte first whatever the byte order of the machine, as bitmap files need it:
// 0x1234 becomes 34 12.
void putU16(QByteArray& bytes, quint16 value) {
    bytes.append(char(value & 0xff)).append(char(value >> 8));
}

// The low half goes first, so 0x12345678 becomes 78 56 34 12. Negative sizes are passed as their
// two's complement bits.
void putU32(QByteArray& bytes, quint32 value) {
    putU16(bytes, quint16(value & 0xffff));
    putU16(bytes, quint16(value >> 16));
}

// A bitmap file with a 40-byte info header: 24-bit when the palette is empty, otherwise 8-bit
// with `index` choosing palette entries. Rows are stored bottom-up unless topDown.
QByteArray bitmap(int width, int height, const ColourAt& colour, const QList<QRgb>& palette = {},
                  bool topDown = false) {
    const int bits = palette.isEmpty() ? 24 : 8;
    // Each row is rounded up to a multiple of four bytes. Five 24-bit pixels are 120 bits; (120 +
    // 31) / 32 is 4, so the row takes 16 bytes, the last of them padding.
    const int rowBytes = (width * bits + 31) / 32 * 4;
    // The pixels start after the 14-byte file header, the 40-byte info header and four bytes for
    // each palette entry: at 54 without a palette, at 70 with four entries.
    const quint32 offset = 14 + 40 + 4 * quint32(palette.size());
    QByteArray bytes("BM");
    putU32(bytes, offset + quint32(rowBytes * height));
    putU32(bytes, 0);
    putU32(bytes, offset);
    putU32(bytes, 40);
    putU32(bytes, quint32(width));
    // A negative height is how the format marks rows that are stored from the top down.
    putU32(bytes, quint32(topDown ? -height : height));
    putU16(bytes, 1);
    putU16(bytes, quint16(bits));
    putU32(bytes, 0);
    putU32(bytes, quint32(rowBytes * height));
    putU32(bytes, 2835);
    putU32(bytes, 2835);
    putU32(bytes, quint32(palette.size()));
    putU32(bytes, 0);
    // Palette entries are stored as blue, green, red and an unused fourth byte, the reverse of the
    // order in which qRgb takes them.
    for (QRgb entry : palette) {
        bytes.append(char(qBlue(entry))).append(char(qGreen(entry))).append(char(qRed(entry)));
        bytes.append(char(0));
    }
    for (int row = 0; row < height; ++row) {
        // Turns the row's place in the file into its place in the picture: bottom-up with height
        // 3, the first stored row is y = 2.
        const int y = topDown ? row : height - 1 - row;
        QByteArray line;
        for (int x = 0; x < width; ++x) {
            const QRgb c = colour(x, y);
            if (palette.isEmpty()) {
                line.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c)));
            } else {
                // The colour function may only return colours of the palette, as indexOf gives -1
                // for others and that would be stored as index 255.
                line.append(char(palette.indexOf(c)));
            }
        }
        // Fills the row up with the zero bytes that rowBytes allows for.
        line.resize(rowBytes, '\0');
        bytes += line;
    }
    return bytes;
}

// QImage's comparison takes the format into account, so a picture in another format has to be
// converted to RGB32 before it can equal this one.
QImage expected(int width, int height, const ColourAt& colour) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, colour(x, y));
        }
    }
    return image;
}

// The three channels vary differently with x and y, so swapped rows, columns or channels show up.
// In a 6 x 3 picture red stays within 203 and green within 145; blue is masked, for example 5 * 2
// * 37 = 370 becomes 114.
QRgb gradientColour(int x, int y) {
    return qRgb(40 * x + 3, 70 * y + 5, (x * y * 37) & 0xff);
}

// The entries have to differ from each other, since bitmap() finds an index by looking for the
// colour.
const QList<QRgb> Palette{qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(9, 8, 7)};

// Steps by one entry along a row and by two from row to row: pixel (1, 1) takes entry 3.
QRgb fromPalette(int x, int y) {
    return Palette[(x + 2 * y) % Palette.size()];
}

// A header whose picture claims the given size; the body is a few bytes.
QByteArray headerOnly(qint32 width, qint32 height) {
    // A real file of one pixel, 58 bytes long: 54 bytes of headers and one padded row.
    QByteArray bytes = bitmap(1, 1, gradientColour);
    bytes.replace(18, 4, QByteArray(4, '\0'));
    bytes.replace(22, 4, QByteArray(4, '\0'));
    // Width and height lie at offsets 18 and 22, behind the 14-byte file header and the four bytes
    // of the header's size. Shifting as quint32 lets a negative size keep its bits: -3 becomes FD
    // FF FF FF.
    for (int i = 0; i < 4; ++i) {
        bytes[18 + i] = char(quint32(width) >> (8 * i));
        bytes[22 + i] = char(quint32(height) >> (8 * i));
    }
    return bytes;
}

// The parts of a bitmap file that the layouts below vary.
struct BitmapLayout {
    // The defaults describe a single uncompressed 24-bit pixel. The tests fill the structure with
    // a plain list in braces, so the order of the fields matters.
    qint32 width = 1;
    qint32 height = 1; // negative: rows stored top-down
    int bits = 24;
    quint32 compression = 0; // 0 none, 1 RLE8, 2 RLE4, 3 bit fields
    quint32 headerSize = 40; // 12 (OS/2), 40 or 108
    QList<QRgb> palette;
    QList<quint32> masks; // after a 40-byte header, inside a longer one
};

// The fields are written as given and not checked against each other or the body, which is what
// lets the tests build malformed files. The info part is put together first, because the file
// header states its length.
QByteArray bitmapOf(const BitmapLayout& layout, const QByteArray& body) {
    QByteArray info;
    putU32(info, layout.headerSize);
    // The short header holds 16-bit sizes and has no room for a compression code, a number of
    // colours or masks, so those fields of the layout have no effect here.
    if (layout.headerSize == 12) {
        putU16(info, quint16(layout.width));
        putU16(info, quint16(layout.height));
        putU16(info, 1);
        putU16(info, quint16(layout.bits));
    } else {
        for (quint32 value : {quint32(layout.width), quint32(layout.height)}) {
            putU32(info, value);
        }
        putU16(info, 1);
        putU16(info, quint16(layout.bits));
        // The fifth value is the number of palette entries, so a palette that is shorter than the
        // pixel depth allows is declared as such.
        for (quint32 value : {layout.compression, quint32(body.size()), 2835U, 2835U,
                              quint32(layout.palette.size()), 0U}) {
            putU32(info, value);
        }
        for (quint32 mask : layout.masks) {
            putU32(info, mask);
        }
        // The masks follow the first 40 bytes and the rest of the longer header stays zero: four
        // masks reach byte 56 of 108.
        if (layout.headerSize > 40) {
            info.resize(layout.headerSize, '\0');
        }
    }
    for (QRgb entry : layout.palette) {
        info.append(char(qBlue(entry))).append(char(qGreen(entry))).append(char(qRed(entry)));
        // Entries after a 12-byte header have three bytes, without the unused fourth.
        if (layout.headerSize != 12) {
            info.append(char(0));
        }
    }
    QByteArray bytes("BM");
    putU32(bytes, quint32(14 + info.size() + body.size()));
    putU32(bytes, 0);
    putU32(bytes, quint32(14 + info.size()));
    return bytes + info + body;
}

// Uncompressed rows, bottom row first: `pixel` gives each pixel's bytes (little-endian, `bits`
// of them) or, below 8 bits, its palette index, packed from the byte's highest bits.
QByteArray rowsOf(int width, int height, int bits,
                  const std::function<quint32(int x, int y)>& pixel) {
    QByteArray body;
    for (int y = height - 1; y >= 0; --y) {
        // The row has to start as zeros, both for its padding and because small pixels are added
        // to it with a bitwise or.
        QByteArray row((width * bits + 31) / 32 * 4, '\0');
        for (int x = 0; x < width; ++x) {
            const quint32 value = pixel(x, y);
            if (bits < 8) {
                // With 4 bits a pixel, x = 0 is shifted by 4 into the high half of the byte and x
                // = 1 by 8 - 4 - 4 = 0 into the low half. The value must fit in the given bits, or
                // it would spill into its neighbour.
                const int bit = x * bits;
                row[bit / 8] = char(uchar(row[bit / 8]) | value << (8 - bits - bit % 8));
                continue;
            }
            // The lowest byte goes first: a 16-bit pixel at x = 2 fills bytes 4 and 5.
            for (int i = 0; i < bits / 8; ++i) {
                row[x * bits / 8 + i] = char(value >> (8 * i));
            }
        }
        body += row;
    }
    return body;
}

// Keeps the alpha channel that expected() drops, which the bitmap with an alpha mask needs.
// Colours made by qRgb are opaque here.
QImage expectedArgb(int width, int height, const ColourAt& colour) {
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, colour(x, y));
        }
    }
    return image;
}

// 8-bit run-length data for a 6 x 3 picture with four colours: runs, a run cut off at the right
// edge, an absolute run with its padding byte, an early end of line, a delta and the end of the
// bitmap; skipped pixels show palette entry 0.
QByteArray runLength8() {
    // The bottom row comes first. 03 01 sets three pixels of entry 1; 00 03 announces the three
    // single values 2, 3, 2 and a padding byte; 00 00 ends the row. 08 02 asks for eight pixels
    // where only six fit. 00 02 03 00 moves three to the right and none up, 01 03 sets one pixel,
    // and 00 01 ends the bitmap, so the top row reads 0 0 0 3 0 0.
    return QByteArray::fromHex("0301"
                               "000302030200"
                               "0000"
                               "0802"
                               "0000"
                               "00020300"
                               "0103"
                               "0001");
}

// A picture given as rows of palette indices, top row first.
QImage fromIndices(const QList<QList<int>>& rows, const QList<QRgb>& palette) {
    // The first row gives the width, so there must be at least one row, and the others must be no
    // shorter.
    return expectedArgb(int(rows[0].size()), int(rows.size()),
                        [&](int x, int y) { return palette[rows[y][x]]; });
}

// The file is closed when the function returns, so a load that follows finds the bytes on disk. An
// existing file is overwritten, and a short write counts as failure.
bool writeFile(const QString& name, const QByteArray& bytes) {
    QFile file(name);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QImage noise(int width, int height, quint32 seed) {
    // A fixed seed gives the same picture on each run, so a failure can be repeated.
    QRandomGenerator random(seed);
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Smooth areas and noise, so that both kinds of blocks are encoded.
            const int n = int(random.bounded(256));
            // qRgb keeps the low eight bits of each value, so in wide pictures the ramp x * 3
            // starts again near zero from x = 86 on.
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
    void decodeLayout_data();
    void decodeLayout();
    void runLengthPictureBeyondItsDataIsRefused_data();
    void runLengthPictureBeyondItsDataIsRefused();
    void pictureUpToTheLimitLoads();
    void aPictureLoadsOverTheOneItReplaces_data();
    void aPictureLoadsOverTheOneItReplaces();
    void imagePaintsClippedOrStretched();
    void imageClick();
    void pictureSourceDecodedOnceWhenFirstNeeded_data();
    void pictureSourceDecodedOnceWhenFirstNeeded();
    void jpegMatchesReferenceEncoder_data();
    void jpegMatchesReferenceEncoder();
    void jpegSaveFailure_data();
    void jpegSaveFailure();

private:
    // Replaced before each row; giving up the old object deletes its folder and the files in it.
    std::unique_ptr<QTemporaryDir> m_folder;
};

// Qt Test calls this before each test function and each of its rows, so files of one row cannot
// affect the next.
void TestFrameworkPictures::init() {
    // The new folder is created before the old one is deleted. The process still stands in the old
    // folder at that moment and moves on with setCurrent below.
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    QVERIFY(QDir::setCurrent(m_folder->path()));
}

void TestFrameworkPictures::loadBitmap_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QImage>("picture");
    // Empty when the load has to succeed. Otherwise the text of the exception, and the picture
    // column is not used.
    QTest::addColumn<QString>("error");
    const QString invalid = Texts::InvalidBitmap;
    const QByteArray gradient = bitmap(5, 3, gradientColour);

    QTest::newRow("24-bit, padded rows") << gradient << expected(5, 3, gradientColour) << "";
    QTest::newRow("8-bit with palette")
        << bitmap(3, 2, fromPalette, Palette) << expected(3, 2, fromPalette) << "";
    QTest::newRow("top-down rows")
        << bitmap(2, 3, gradientColour, {}, true) << expected(2, 3, gradientColour) << "";
    // An empty file is not an error: it loads as no picture and replaces the one before it.
    QTest::newRow("empty file") << QByteArray("") << QImage() << "";
    // Ten bytes end inside the 14-byte file header, which counts as a read error. Once that header
    // is complete, as in the next row, whatever is missing makes the bitmap invalid.
    QTest::newRow("10 bytes") << gradient.left(10) << QImage() << Texts::ReadError;
    QTest::newRow("file header only") << gradient.left(14) << QImage() << invalid;
    QTest::newRow("wrong signature")
        << QByteArray(gradient).replace(0, 2, "MB") << QImage() << invalid;
    QTest::newRow("truncated body") << gradient.chopped(4) << QImage() << invalid;
    QTest::newRow("truncated info header") << gradient.left(30) << QImage() << invalid;
    const QString tooLarge = Texts::TooLargeBitmap;
    QTest::newRow("huge dimensions") << headerOnly(30000, 30000) << QImage() << tooLarge;
    // 8193 * 8192 pixels of four bytes are 268,468,224 bytes, one row of 32 KB over the limit of
    // 268,435,456.
    QTest::newRow("just over 256 MB") << headerOnly(8193, 8192) << QImage() << tooLarge;
    // At four bytes a pixel the size exceeds a signed 64-bit number, so the limit has to hold
    // without the product wrapping round to something small.
    QTest::newRow("overflowing dimensions")
        << headerOnly(0x7fffffff, 0x7fffffff) << QImage() << tooLarge;
    // A size of zero or less is an invalid bitmap and not one that is too large.
    QTest::newRow("zero width") << headerOnly(0, 3) << QImage() << invalid;
    QTest::newRow("negative width") << headerOnly(-3, 3) << QImage() << invalid;
}

void TestFrameworkPictures::loadBitmap() {
    QFETCH(QByteArray, bytes);
    QFETCH(QImage, picture);
    QFETCH(QString, error);
    TImage image;
    // A picture is loaded first, so that a refused file can be shown to leave it in place.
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
    // This also covers the empty file: the expected picture is null, so the old one must be gone.
    QCOMPARE(image.Empty(), picture.isNull());
    QCOMPARE(image.Picture().convertToFormat(QImage::Format_RGB32), picture);
}

void TestFrameworkPictures::decodeLayout_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QImage>("picture"); // null: not valid
    // The channels are either 0 or 255. Entry 0 is black, which is what skipped pixels of
    // run-length data show.
    const QList<QRgb> colours{qRgb(0, 0, 0),     qRgb(255, 0, 0),    qRgb(0, 255, 0),
                              qRgb(0, 0, 255),   qRgb(255, 255, 0),  qRgb(0, 255, 255),
                              qRgb(255, 0, 255), qRgb(255, 255, 255)};
    // Gives 0 to 7. Three steps a column and one a row make neighbouring pixels differ; callers
    // reduce it further for pixels of one or two bits.
    const auto indexAt = [](int x, int y) { return quint32(x * 3 + y) % 8; };
    // Builds an uncompressed palette bitmap. The palette has two entries for 1 bit, four for 2
    // bits and eight from there on, as no index exceeds 7.
    const auto indexed = [&](int width, int height, int bits, quint32 headerSize = 40) {
        BitmapLayout layout{
            width, height, bits, 0, headerSize, colours.mid(0, 1 << std::min(bits, 3)), {}};
        if (headerSize == 12) { // an OS/2 palette always has an entry for every index
            layout.palette.resize(1 << bits, qRgb(0, 0, 0));
        }
        const auto index = [&](int x, int y) { return indexAt(x, y) % quint32(1 << bits); };
        return bitmapOf(layout, rowsOf(width, height, bits, index));
    };
    // The picture that indexed() describes, made with the same index formula but without going
    // through any bytes.
    const auto indexedPicture = [&](int width, int height, int bits) {
        return expectedArgb(width, height, [&](int x, int y) {
            return colours[int(indexAt(x, y) % quint32(1 << bits))];
        });
    };
    // Thirteen pixels take 13 bits, so the second byte of each row is only partly used and two
    // bytes of padding follow.
    QTest::newRow("1-bit, odd width") << indexed(13, 3, 1) << indexedPicture(13, 3, 1);
    QTest::newRow("4-bit, odd width") << indexed(5, 3, 4) << indexedPicture(5, 3, 4);
    QTest::newRow("8-bit, OS/2 header") << indexed(5, 2, 8, 12) << indexedPicture(5, 2, 8);

    // Full-scale channel values, so that the expected colours do not depend on rounding.
    const QList<QRgb> primaries{qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255),
                                qRgb(255, 255, 255), qRgb(0, 0, 0)};
    const auto primary = [&](int x, int y) { return primaries[(x + y) % 5]; };
    // Turns a colour into a pixel by setting all the bits of a channel's mask or none: white is
    // the three masks joined and black is 0. The masks are copied into the returned function,
    // while primary is only referred to and has to stay in scope.
    const auto packed = [&](std::array<quint32, 3> masks) {
        return [&primary, masks](int x, int y) {
            const QRgb c = primary(x, y);
            return (qRed(c) ? masks[0] : 0) | (qGreen(c) ? masks[1] : 0) |
                   (qBlue(c) ? masks[2] : 0);
        };
    };
    // Without compression there are no masks in the file; a 16-bit pixel then has five bits a
    // colour and an unused top bit.
    QTest::newRow("16-bit, 5 bits a colour")
        << bitmapOf({3, 3, 16, 0, 40, {}, {}}, rowsOf(3, 3, 16, packed({0x7c00, 0x3e0, 0x1f})))
        << expectedArgb(3, 3, primary);
    QTest::newRow("16-bit bit fields, 5-6-5")
        << bitmapOf({5, 2, 16, 3, 40, {}, {0xf800, 0x7e0, 0x1f}},
                    rowsOf(5, 2, 16, packed({0xf800, 0x7e0, 0x1f})))
        << expectedArgb(5, 2, primary);
    // The channels are wider than eight bits and cross byte boundaries, so the full value 1023 has
    // to be scaled down to 255.
    QTest::newRow("32-bit bit fields, 10 bits a colour")
        << bitmapOf({3, 2, 32, 3, 40, {}, {0x3ff00000, 0xffc00, 0x3ff}},
                    rowsOf(3, 2, 32, packed({0x3ff00000, 0xffc00, 0x3ff})))
        << expectedArgb(3, 2, primary);
    // The top byte holds a value other than 0 or 255, so reading it as alpha would show in the
    // opaque picture expected here.
    QTest::newRow("32-bit, top byte ignored")
        << bitmapOf({3, 2, 32, 0, 40, {}, {}},
                    rowsOf(3, 2, 32,
                           [&](int x, int y) { return 0x5a000000 | (primary(x, y) & 0xffffff); }))
        << expectedArgb(3, 2, primary);
    // Alpha runs from 0 at the first pixel to 2 * 100 + 20 = 220 at the last, so it stays within
    // its byte and differs from pixel to pixel.
    const auto translucent = [&](int x, int y) {
        return (primary(x, y) & 0xffffff) | quint32(x * 100 + y * 20) << 24;
    };
    // The negative height means top row first, while rowsOf writes the bottom row first. Passing 1
    // - y turns the rows over, so the first stored row is y = 0.
    QTest::newRow("32-bit bit fields with alpha, 108-byte header")
        << bitmapOf({3, -2, 32, 3, 108, {}, {0xff0000, 0xff00, 0xff, 0xff000000}},
                    rowsOf(3, 2, 32, [&](int x, int y) { return translucent(x, 1 - y); }))
        << expectedArgb(3, 2, translucent);

    const QByteArray rle8 = runLength8();
    QTest::newRow("8-bit run-length")
        << bitmapOf({6, 3, 8, 1, 40, colours.mid(0, 4), {}}, rle8)
        << fromIndices({{0, 0, 0, 3, 0, 0}, {2, 2, 2, 2, 2, 2}, {1, 1, 1, 2, 3, 2}}, colours);
    // The bottom row stops after two pixels and the bitmap ends before the top row; everything not
    // set shows entry 0.
    QTest::newRow("8-bit run-length, short row")
        << bitmapOf({6, 2, 8, 1, 40, colours.mid(0, 4), {}}, QByteArray::fromHex("02020000"
                                                                                 "0001"))
        << fromIndices({{0, 0, 0, 0, 0, 0}, {2, 2, 0, 0, 0, 0}}, colours);
    // In 4-bit data a run alternates between two indices: 05 12 gives 1 2 1 2 1. 00 03 34 50 holds
    // the single values 3, 4, 5 with half a byte unused, and 04 67 would set 6 7 6 7 but only two
    // pixels are left in the row.
    const QByteArray rle4 = QByteArray::fromHex("0512"
                                                "0000"
                                                "00033450"
                                                "0467"
                                                "0001");
    QTest::newRow("4-bit run-length") << bitmapOf({5, 2, 4, 2, 40, colours, {}}, rle4)
                                      << fromIndices({{3, 4, 5, 6, 7}, {1, 2, 1, 2, 1}}, colours);

    const QImage invalid;
    // The first 12 bytes end after the run of the second row, without an end code and without the
    // top row.
    QTest::newRow("run-length data cut off")
        << bitmapOf({6, 3, 8, 1, 40, colours.mid(0, 4), {}}, rle8.left(12)) << invalid;
    // The first 5 bytes promise three single values and hold only one of them.
    QTest::newRow("run-length data cut off in an absolute run")
        << bitmapOf({6, 3, 8, 1, 40, colours.mid(0, 4), {}}, rle8.left(5)) << invalid;
    QTest::newRow("run-length rows top-down")
        << bitmapOf({6, -3, 8, 1, 40, colours.mid(0, 4), {}}, rle8) << invalid;
    // Two bytes of run-length data set at most one run of 255 pixels, and no more than the
    // picture is wide; only a picture of up to 256 x 256 pixels may be left to the background
    // whatever its data. Ten bytes fill one column of five pixels or one row of 1275.
    const QByteArray tenBytes = QByteArray::fromHex("0101"
                                                    "0000"
                                                    "0000"
                                                    "0000"
                                                    "0001");
    constexpr int Small = 256 * 256;
    QTest::newRow("run-length data too short for its picture")
        << bitmapOf({1, Small + 6, 8, 1, 40, colours.mid(0, 2), {}}, tenBytes) << invalid;
    // The run sets the bottom pixel, at y = Small + 4; the pixels above it stay entry 0. This is
    // the tallest picture allowed for this data, one row less than in the refused case before it.
    QTest::newRow("run-length data that can fill its picture")
        << bitmapOf({1, Small + 5, 8, 1, 40, colours.mid(0, 2), {}}, tenBytes)
        << expectedArgb(1, Small + 5, [&](int, int y) { return colours[y == Small + 4 ? 1 : 0]; });
    QTest::newRow("run-length data too short for its wide picture")
        << bitmapOf({Small + 1276, 1, 8, 1, 40, colours.mid(0, 2), {}}, tenBytes) << invalid;
    QTest::newRow("run-length data that can fill its wide picture")
        << bitmapOf({Small + 1275, 1, 8, 1, 40, colours.mid(0, 2), {}}, tenBytes)
        << expectedArgb(Small + 1275, 1, [&](int x, int) { return colours[x == 0 ? 1 : 0]; });
    // Exactly 65,536 pixels, so the limit for small pictures includes its own value, and the end
    // code alone leaves the whole picture as background.
    QTest::newRow("run-length end code only, small picture")
        << bitmapOf({256, 256, 4, 2, 40, colours.mid(0, 2), {}}, QByteArray::fromHex("0001"))
        << expectedArgb(256, 256, [&](int, int) { return colours[0]; });
    // 67,108,863 pixels of four bytes come to 4 bytes less than 256 MB, so the size limit alone
    // would let this picture through.
    QTest::newRow("run-length bomb")
        << bitmapOf({1, 67108863, 8, 1, 40, colours.mid(0, 2), {}}, tenBytes) << invalid;
    QTest::newRow("2 bits a pixel") << indexed(4, 2, 2) << invalid;
    QTest::newRow("JPEG compression")
        << bitmapOf({1, 1, 24, 4, 40, {}, {}}, QByteArray(4, '\0')) << invalid;
    QTest::newRow("8-bit run-length of a 4-bit picture")
        << bitmapOf({6, 3, 4, 1, 40, colours.mid(0, 4), {}}, rle8) << invalid;
    // The palette would take bytes 54 to 85; the file ends at byte 60, inside the second entry.
    QTest::newRow("palette past the end of the file") << indexed(5, 3, 4).left(60) << invalid;
    // The header is complete at 54 bytes, but compression 3 calls for masks after it and the file
    // ends there.
    QTest::newRow("bit fields without their masks")
        << bitmapOf({1, 1, 16, 3, 40, {}, {}}, {}) << invalid;
}

// Each layout the decoder knows, against pictures built here pixel by pixel; and malformed ones.
void TestFrameworkPictures::decodeLayout() {
    QFETCH(QByteArray, bytes);
    QFETCH(QImage, picture);
    QVERIFY(writeFile(QStringLiteral("layout.bmp"), bytes));
    TImage image;
    try {
        image.LoadFromFile(QStringLiteral("layout.bmp"));
    } catch (const Exception& raised) {
        // Each malformed layout has to be refused with this one text; any other error fails the
        // row.
        QCOMPARE(raised.Message(), Texts::InvalidBitmap);
        QVERIFY(picture.isNull());
        return;
    }
    QVERIFY2(!picture.isNull(), "decoded a malformed bitmap");
    QCOMPARE(image.Picture().convertToFormat(QImage::Format_ARGB32), picture);
}

// Run-length files whose data could fill only a sliver of the picture they claim, in every
// shape: the codes that move on without setting a pixel (end of line, delta, end of bitmap)
// must not let a few bytes claim hundreds of megabytes. Each is refused before its picture is
// allocated.
void TestFrameworkPictures::runLengthPictureBeyondItsDataIsRefused_data() {
    QTest::addColumn<QByteArray>("bytes");
    const QList<QRgb> palette{qRgb(0, 0, 0), qRgb(255, 0, 0)};
    const QByteArray endOfBitmap = QByteArray::fromHex("0001");
    const QByteArray endOfLine = QByteArray::fromHex("0000");
    // Moves nothing to the right and 255 rows up, the furthest that a single delta can go.
    const QByteArray deltaUp255 = QByteArray::fromHex("000200ff");
    const QByteArray longestRun = QByteArray::fromHex("ff01");
    // 1,080 bytes in all, with a full palette: 263000 x 255 pixels, about 256 MB.
    QTest::newRow("8-bit, end code only, wide and short")
        << bitmapOf({263000, 255, 8, 1, 40, QList<QRgb>(256, qRgb(0, 0, 0)), {}}, endOfBitmap);
    QTest::newRow("4-bit, end code only, wide and short")
        << bitmapOf({263000, 255, 4, 2, 40, palette, {}}, endOfBitmap);
    // 67,000,000 pixels of four bytes stay just below 256 MB, so the refusal has to come from the
    // length of the data.
    QTest::newRow("8-bit, an end of line, one long row")
        << bitmapOf({67000000, 1, 8, 1, 40, palette, {}}, endOfLine + endOfBitmap);
    QTest::newRow("4-bit, a delta over 255 long rows")
        << bitmapOf({262000, 256, 4, 2, 40, palette, {}}, deltaUp255 + endOfBitmap);
    // The deltas add up to exactly the top row: 32,768 times 255 rows above the first. At four
    // bytes a pixel the picture would take about 33 MB.
    QTest::newRow("8-bit, deltas only, tall and narrow") << bitmapOf(
        {1, 255 * 32768 + 1, 8, 1, 40, palette, {}}, deltaUp255.repeated(32768) + endOfBitmap);
    QTest::newRow("4-bit, deltas only, tall and narrow") << bitmapOf(
        {4, 255 * 8192 + 1, 4, 2, 40, palette, {}}, deltaUp255.repeated(8192) + endOfBitmap);
    // 512 runs of 255 set 130,560 pixels, while the picture claims 16,777,216.
    QTest::newRow("8-bit, longest runs, square")
        << bitmapOf({4096, 4096, 8, 1, 40, palette, {}}, longestRun.repeated(512) + endOfBitmap);
    // 256 * 257 is 65,792 pixels, one row more than may be left to the background.
    QTest::newRow("4-bit, end code only, just over the small picture")
        << bitmapOf({256, 257, 4, 2, 40, palette, {}}, endOfBitmap);
}

void TestFrameworkPictures::runLengthPictureBeyondItsDataIsRefused() {
    QFETCH(QByteArray, bytes);
    QVERIFY(writeFile(QStringLiteral("claims.bmp"), bytes));
    // The peak only ever rises, so one left by an earlier test would hide what this load
    // allocates.
    QVERIFY(ProcessUsage::resetPeak());
    // Read after the file is written, so the bytes of the test itself are not counted as growth.
    const qint64 peakBefore = ProcessUsage::peakResidentKb();
    TImage image;
    QString error;
    try {
        image.LoadFromFile(QStringLiteral("claims.bmp"));
    } catch (const Exception& raised) {
        // Only stored here, so that the memory is measured before the comparisons. If nothing was
        // thrown, the text stays empty and the comparison fails.
        error = raised.Message();
    }
    const qint64 grewKb = ProcessUsage::peakResidentKb() - peakBefore;
    QCOMPARE(error, Texts::InvalidBitmap);
    QVERIFY(image.Empty());
    // 16 MB leaves room for ordinary use but is below the picture size of each row except the
    // last, whose picture is small in any case.
    QCOMPARE_LT(grewKb, 16 * 1024);
}

// A picture between Qt's own default limit for decoded images (128 MB) and ours (256 MB): a
// 16-bit bitmap of 5800 x 5800 pixels, 134.6 MB in memory.
void TestFrameworkPictures::pictureUpToTheLimitLoads() {
    constexpr int Side = 5800;
    // A row takes 5800 * 2 = 11,600 bytes, already a multiple of four, so no padding is needed.
    QByteArray body(qsizetype(Side) * Side * 2, '\0');
    for (int x = 0; x < Side; ++x) {
        // The pixel's second byte is its high one, which makes the value 0x7c00, full red with
        // five bits a colour. The rows are stored bottom first, so the first 11,600 bytes are the
        // bottom row.
        body[2 * x + 1] = char(0x7c); // bottom row red
    }
    QVERIFY(
        writeFile(QStringLiteral("large.bmp"), bitmapOf({Side, Side, 16, 0, 40, {}, {}}, body)));
    // Releases the 67 MB of file data before the picture itself needs twice as much.
    body.clear();
    TImage image;
    image.LoadFromFile(QStringLiteral("large.bmp"));
    QCOMPARE(image.Picture().size(), QSize(Side, Side));
    // The last two rows are compared to show that the picture is not upside down.
    QCOMPARE(image.Picture().pixel(Side / 2, Side - 1), qRgb(255, 0, 0));
    QCOMPARE(image.Picture().pixel(Side / 2, Side - 2), qRgb(0, 0, 0));
}

// A picture loaded over one of its own size takes the old one's memory, unless something else
// still holds that picture; a file that turns out not to be a whole picture, however far its
// decoding got, leaves the old picture as it was.
void TestFrameworkPictures::aPictureLoadsOverTheOneItReplaces_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("heldElsewhere");
    QTest::addColumn<QImage>("picture"); // null: refused
    QTest::addColumn<bool>("inOldMemory");
    // Blue is 77 throughout, a value that gradientColour does not reach within 6 x 3 pixels. A
    // pixel left over from the old picture would therefore be noticed.
    const auto other = [](int x, int y) { return qRgb(200 - 9 * x, 11 * y, 77); };
    const QByteArray sameSize = bitmap(6, 3, other);
    QTest::newRow("same size") << sameSize << false << expected(6, 3, other) << true;
    QTest::newRow("same size, the old picture held elsewhere")
        << sameSize << true << expected(6, 3, other) << false;
    QTest::newRow("another size") << bitmap(5, 3, other) << false << expected(5, 3, other) << false;
    // The cut takes the end of the top row, which is stored last, so the other rows are whole and
    // a decoder can get through them before it finds the fault.
    QTest::newRow("same size, rows cut short") << sameSize.chopped(4) << false << QImage() << false;
    QTest::newRow("same size, run-length data cut off part-way")
        << bitmapOf({6, 3, 8, 1, 40, Palette, {}}, runLength8().left(12)) << false << QImage()
        << false;
}

void TestFrameworkPictures::aPictureLoadsOverTheOneItReplaces() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, heldElsewhere);
    QFETCH(QImage, picture);
    QFETCH(bool, inOldMemory);
    TImage image;
    QVERIFY(writeFile(QStringLiteral("old.bmp"), bitmap(6, 3, gradientColour)));
    image.LoadFromFile(QStringLiteral("old.bmp"));
    const QImage oldPixels = image.Picture().copy(); // a copy of its own: holds nothing
    // Kept only to compare addresses, not to read through, as the load may free this memory.
    const uchar* oldMemory = image.Picture().constBits();
    QImage holder;
    if (heldElsewhere) {
        // QImage shares its pixels on assignment, so from here on writing into the old memory
        // would change this copy as well.
        holder = image.Picture();
    }

    QVERIFY(writeFile(QStringLiteral("new.bmp"), bytes));
    try {
        image.LoadFromFile(QStringLiteral("new.bmp"));
        QVERIFY2(!picture.isNull(), "no exception");
    } catch (const Exception&) {
        QVERIFY2(picture.isNull(), "an exception");
        // Compares the pixels themselves, so a load that had started to write over the old picture
        // would be caught.
        QCOMPARE(image.Picture(), oldPixels);
        return;
    }
    QCOMPARE(image.Picture(), picture);
    QCOMPARE(image.Picture().constBits() == oldMemory, inOldMemory);
    if (heldElsewhere) {
        // The held picture has to keep its old content, which is why the new one needs memory of
        // its own.
        QCOMPARE(holder, oldPixels);
    }
}

void TestFrameworkPictures::imagePaintsClippedOrStretched() {
    TImage image;
    image.resize(4, 4);
    // Indexed by x + 2 * y: red and green in the top row, blue and white in the bottom one.
    const QRgb corner[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255)};
    image.SetPicture(expected(2, 2, [&](int x, int y) { return corner[x + 2 * y]; }));

    const QImage clipped = image.grab().toImage();
    QCOMPARE(clipped.pixel(1, 1), corner[3]);
    QCOMPARE(clipped.pixel(0, 1), corner[2]);
    // The widget is 4 x 4 and the picture 2 x 2, so this point lies outside it and must not show
    // its last colour.
    QCOMPARE_NE(clipped.pixel(3, 3), corner[3]);

    image.SetStretch(true);
    const QImage stretched = image.grab().toImage();
    // Stretched to twice its size, each pixel covers 2 x 2 points, so the corners of the widget
    // show the corners of the picture.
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
    // Pressed inside but released at x = 30, beyond the width of 20: this is not a click, and
    // neither is the right button below. The count has to stay at one.
    QTest::mousePress(&image, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(&image, Qt::LeftButton, {}, QPoint(30, 5));
    QTest::mouseClick(&image, Qt::RightButton, {}, QPoint(5, 5));
    QCOMPARE(clicks.size(), 1);
}

void TestFrameworkPictures::pictureSourceDecodedOnceWhenFirstNeeded_data() {
    QTest::addColumn<bool>("replacedFirst");
    QTest::addColumn<bool>("failedLoadFirst");
    QTest::newRow("shown as set") << false << false;
    QTest::newRow("replaced before it was needed") << true << false;
    QTest::newRow("a failed load keeps it") << false << true;
}

void TestFrameworkPictures::pictureSourceDecodedOnceWhenFirstNeeded() {
    QFETCH(bool, replacedFirst);
    QFETCH(bool, failedLoadFirst);
    const QRgb sourced = qRgb(10, 200, 30);
    const QRgb replacement = qRgb(250, 5, 5);
    int decodes = 0;
    TImage image;
    image.resize(4, 4);
    // The source counts its calls and refers to local variables. They are declared before the
    // image and so outlive it.
    image.SetPictureSource([&] {
        ++decodes;
        return expected(4, 4, [&](int, int) { return sourced; });
    });
    // Setting a source must not decode anything yet.
    QCOMPARE(decodes, 0);
    if (replacedFirst) {
        image.SetPicture(expected(4, 4, [&](int, int) { return replacement; }));
    }
    if (failedLoadFirst) {
        // The file does not exist, so the load fails before there is a new picture; the waiting
        // source has to survive that.
        QVERIFY_THROWS_EXCEPTION(EFOpenError, image.LoadFromFile(QStringLiteral("missing.bmp")));
    }
    const QRgb shown = replacedFirst ? replacement : sourced;
    // Painting is the first use that needs the picture. The two calls after it have to use the
    // same result, so the count ends at 1, or at 0 if the source was replaced before it was
    // needed.
    QCOMPARE(image.grab().toImage().pixel(1, 1), shown);
    QVERIFY(!image.Empty());
    QCOMPARE(image.Picture().pixel(3, 3), shown);
    QCOMPARE(decodes, replacedFirst ? 0 : 1);
}

void TestFrameworkPictures::jpegMatchesReferenceEncoder_data() {
    QTest::addColumn<QImage>("picture");
    // Neither side is a multiple of eight, so the encoder has to fill up its blocks beyond the
    // edge of the picture in the same way as the reference.
    QTest::newRow("7x5") << noise(7, 5, 1);
    QTest::newRow("1x1") << noise(1, 1, 2);
    QTest::newRow("odd sizes over several MCUs") << noise(37, 19, 3);
    QTest::newRow("output over 64 KB") << noise(301, 203, 4);
    // The encoder is given palette indices here, while the reference gets the colours converted by
    // the test.
    QTest::newRow("from 8-bit palette")
        << expected(9, 7, fromPalette).convertToFormat(QImage::Format_Indexed8, Palette);
}

void TestFrameworkPictures::jpegMatchesReferenceEncoder() {
    QFETCH(QImage, picture);
    const QString cjpeg = QStandardPaths::findExecutable(QStringLiteral("cjpeg"));
    // A missing tool fails the test and does not skip it, so the comparison cannot drop out
    // unnoticed.
    QVERIFY2(!cjpeg.isEmpty(), "cjpeg (libjpeg-turbo-progs) is needed");

    // This format stores red, green and blue as three bytes in that order, just as the PPM file
    // needs them.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    QByteArray ppm =
        QStringLiteral("P6\n%1 %2\n255\n").arg(rgb.width()).arg(rgb.height()).toLatin1();
    for (int y = 0; y < rgb.height(); ++y) {
        // Copies row by row because QImage pads its rows to four bytes and PPM does not: 7 pixels
        // are 21 bytes of a 24-byte row.
        ppm.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), rgb.width() * 3);
    }
    QVERIFY(writeFile(QStringLiteral("in.ppm"), ppm));
    QProcess process;
    // The result is compared byte for byte, so the quality and the kind of DCT given here have to
    // agree with what TJPEGImage uses. The process inherits the current folder, so the relative
    // names lead to the test's own files.
    process.start(cjpeg,
                  {"-quality", "90", "-dct", "float", "-outfile", "reference.jpg", "in.ppm"});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);

    TJPEGImage jpeg;
    jpeg.Assign(picture);
    jpeg.SaveToFile(QStringLiteral("ours.jpg"));
    const QByteArray reference = fileContents(QStringLiteral("reference.jpg"));
    // Guards against a comparison in which both files are missing or empty.
    QCOMPARE_GT(reference.size(), 100);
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
    // The folder and the earlier file are made while the test still has its own rights and the
    // folder can be written to.
    QVERIFY(QDir().mkdir(QStringLiteral("images")));
    QVERIFY(writeFile(QStringLiteral("images/shot.jpg"), "earlier file"));
    TJPEGImage jpeg;
    jpeg.Assign(noise(8, 8, 5));
    QString message;
    {
        // Lives only in this block, so the former identity is back before the permissions are
        // restored and the files are read.
        std::unique_ptr<Unprivileged> identity;
        if (readOnlyFolder) {
            // The mode is changed first, while the process still owns the folder. Dropping
            // privileges has to follow, because permission bits do not stop root from writing.
            QCOMPARE(chmod("images", 0555), 0);
            identity = std::make_unique<Unprivileged>();
            if (!Unprivileged::effective()) {
                QSKIP("cannot drop privileges, so folder permissions do not apply");
            }
        }
        try {
            jpeg.SaveToFile(name);
        } catch (const Exception& error) {
            // If the save goes through, the message stays empty and the comparison below fails.
            message = error.Message();
        }
    }
    // The folder must be writable again, or the temporary folder could not be cleared away without
    // root's rights.
    chmod("images", 0755);
    QCOMPARE(message, Texts::cannotCreateFile(name));
    QCOMPARE(fileContents(QStringLiteral("images/shot.jpg")), QByteArray("earlier file"));
    // Hidden files are listed too, so a partly written temporary file that was left behind would
    // be found.
    QCOMPARE(QDir(QStringLiteral("images")).entryList(QDir::Files | QDir::Hidden),
             QStringList{"shot.jpg"});
    // Shows that a failed save neither creates the missing folder nor leaves anything beside the
    // existing one.
    QCOMPARE(QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"images"});
}

// As this class too is defined in a source file, its moc output is included right after it.
VISTREL_TEST_CLASS(TestFrameworkPictures, "framework_pictures");
#include "tst_frameworkpictures.moc"
