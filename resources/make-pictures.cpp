// Draws Vistrel's own pictures and writes them into a folder (the resources folder):
//   about-scene.bmp       the about window's large picture: 237 x 214, 24-bit uncompressed BMP
//   about-studio.jpg      the studio mark: 100 x 100 baseline JFIF, YCbCr 4:2:0, via libjpeg
//   org.tarnwick.Vistrel.png  the application icon: 32 x 32, 16 colours (indexed PNG)
//   org.tarnwick.Vistrel.svg  the same icon, scalable, for the desktop
// Every shape is drawn from fixed numbers with no fonts, so the output is the same each time.
// Build and run: cmake --build BUILD --target vistrel_pictures

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QString>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

namespace {

// A short write counts as a failure just like a failed open. An existing file of that name is
// emptied first.
bool writeFile(const QString& name, const QByteArray& bytes) {
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
        return false;
    }
    return true;
}

// Appends the low `bytes` bytes of `value`, least significant first, whatever the machine's own
// byte order: 3780 (0x0ec4) in four bytes becomes c4 0e 00 00.
void putLe(QByteArray& out, quint32 value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.append(char((value >> (8 * i)) & 0xff));
    }
}

// A bottom-up 24-bit BI_RGB bitmap with rows padded to four bytes and no palette.
QByteArray encodeBmp24(const QImage& source) {
    // One QRgb per pixel is what the cast in the row loop relies on.
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    // Rounds the row length up to a multiple of four: 237 pixels take 711 bytes, (711 + 3) & ~3
    // gives 712, so each row ends with one byte of padding.
    const quint32 stride = (image.width() * 3 + 3) & ~3u;
    const quint32 pixelBytes = stride * image.height();
    QByteArray out;
    out.append("BM");
    // The 54 is the 14-byte file header plus the 40-byte info header. For the 237 x 214 scene the
    // pixels take 712 * 214 = 152368 bytes and the file 152422.
    putLe(out, 54 + pixelBytes, 4);
    putLe(out, 0, 4);
    // The pixels start right after the two headers, as there is no palette between them.
    putLe(out, 54, 4);
    putLe(out, 40, 4);
    putLe(out, image.width(), 4);
    // A positive height declares the rows bottom-up, so the loop below has to write the last row
    // first.
    putLe(out, image.height(), 4);
    putLe(out, 1, 2);  // planes
    putLe(out, 24, 2); // bits per pixel
    putLe(out, 0, 4);  // BI_RGB
    putLe(out, pixelBytes, 4);
    // The field counts pixels per metre: 96 / 0.0254 is about 3780.
    putLe(out, 3780, 4); // 96 dpi
    putLe(out, 3780, 4);
    putLe(out, 0, 4);
    putLe(out, 0, 4);
    for (int y = image.height() - 1; y >= 0; --y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        QByteArray row;
        for (int x = 0; x < image.width(); ++x) {
            // BMP stores blue, green, red in that order.
            row.append(char(qBlue(line[x])));
            row.append(char(qGreen(line[x])));
            row.append(char(qRed(line[x])));
        }
        row.append(QByteArray(int(stride) - row.size(), '\0'));
        out.append(row);
    }
    return out;
}

// Baseline JFIF with libjpeg's defaults: YCbCr, luma 2x2 and both chroma components 1x1.
QByteArray encodeJpeg420(const QImage& source) {
    // Three packed bytes per pixel, matching the input_components and JCS_RGB given to libjpeg
    // below.
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    // The error manager must be in place before the compressor is created. The standard one prints
    // a message and exits the program on a fatal error, which is why no call below is checked.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Given a null buffer, libjpeg allocates one and grows it as needed. `buffer` and `size` are
    // final only after jpeg_finish_compress, and the caller frees the memory.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = image.width();
    cinfo.image_height = image.height();
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Reads in_color_space, so that must be set before; it also resets the other parameters, so
    // quality, sampling and density must come after.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 92, TRUE);
    // Luma at 2 against chroma at 1 halves the chroma in both directions: a 100 x 100 picture
    // keeps 50 x 50 chroma samples.
    cinfo.comp_info[0].h_samp_factor = 2;
    cinfo.comp_info[0].v_samp_factor = 2;
    for (int c = 1; c < 3; ++c) {
        cinfo.comp_info[c].h_samp_factor = 1;
        cinfo.comp_info[c].v_samp_factor = 1;
    }
    cinfo.write_JFIF_header = TRUE;
    // Unit 1 means dots per inch.
    cinfo.density_unit = 1;
    cinfo.X_density = 96;
    cinfo.Y_density = 96;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg's row type is not const, but compression only reads the row. Each write advances
        // next_scanline, which ends the loop.
        JSAMPROW row = const_cast<JSAMPROW>(image.constScanLine(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    // QByteArray copies the bytes, so the library's buffer can be freed below.
    QByteArray out(reinterpret_cast<const char*>(buffer), int(size));
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

// A bird in flight with pointed wings and a long tail, centred on the origin, about 60 wide.
QPainterPath kestrel() {
    // Traced from the head along the left wing to its tip at (-32, -12), back to the body, round
    // the tail at (0, 17) and up the mirrored right side. y grows downwards, so the wing tips are
    // raised.
    QPainterPath bird;
    bird.moveTo(0, 0);
    bird.cubicTo(-8, -6, -20, -14, -32, -12);
    bird.cubicTo(-22, -8, -12, -2, -5, 3);
    bird.lineTo(-6, 14);
    bird.lineTo(0, 17);
    bird.lineTo(6, 14);
    bird.lineTo(5, 3);
    bird.cubicTo(12, -2, 22, -8, 32, -12);
    bird.cubicTo(20, -14, 8, -6, 0, 0);
    bird.addEllipse(QPointF(0, -1), 3.2, 3.2);
    return bird;
}

// Painted back to front, each layer covering the ones before: sky, glow, sun, far hills, near
// hills, bird, viewfinder. The sky fills the whole image, whose pixels start out uninitialised.
QImage aboutScene() {
    QImage image(237, 214, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 150);
    sky.setColorAt(0, QColor(0x5d, 0x9c, 0xd8));
    sky.setColorAt(1, QColor(0xf7, 0xdf, 0xb0));
    p.fillRect(image.rect(), sky);
    QRadialGradient glow(QPointF(172, 70), 48);
    glow.setColorAt(0, QColor(255, 236, 170, 200));
    // Same colour as the centre with alpha 0, so the glow fades out without an edge and leaves the
    // sky beyond its radius of 48 unchanged.
    glow.setColorAt(1, QColor(255, 236, 170, 0));
    p.fillRect(image.rect(), glow);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff, 0xd1, 0x5c));
    p.drawEllipse(QPointF(172, 70), 22, 22);

    QPainterPath farHills;
    farHills.moveTo(0, 140);
    farHills.cubicTo(40, 104, 80, 112, 118, 128);
    farHills.cubicTo(150, 110, 200, 100, 237, 122);
    // Down to the bottom corners, so that the fill covers everything below the ridge.
    farHills.lineTo(237, 214);
    farHills.lineTo(0, 214);
    p.setBrush(QColor(0x7c, 0xa3, 0x8a));
    p.drawPath(farHills);
    QPainterPath nearHills;
    nearHills.moveTo(0, 170);
    nearHills.cubicTo(60, 140, 120, 150, 160, 166);
    nearHills.cubicTo(190, 156, 215, 152, 237, 158);
    nearHills.lineTo(237, 214);
    nearHills.lineTo(0, 214);
    p.setBrush(QColor(0x3d, 0x6b, 0x4f));
    p.drawPath(nearHills);

    // The bird is drawn around its own origin; restoring afterwards puts the viewfinder back in
    // image coordinates.
    p.save();
    p.translate(86, 66);
    p.rotate(-8);
    p.setBrush(QColor(0x5a, 0x3a, 0x22));
    p.drawPath(kestrel());
    p.restore();

    // Viewfinder corners and focus mark.
    QPen corner(QColor(255, 255, 255, 220), 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    p.setPen(corner);
    p.setBrush(Qt::NoBrush);
    const int m = 12;
    const int l = 22;
    // The corners sit 12 pixels inside the edges, at x 12 and 225 and y 12 and 202, with arms 22
    // long.
    const int r = 237 - m;
    const int b = 214 - m;
    p.drawPolyline(QPolygon({QPoint(m, m + l), QPoint(m, m), QPoint(m + l, m)}));
    p.drawPolyline(QPolygon({QPoint(r - l, m), QPoint(r, m), QPoint(r, m + l)}));
    p.drawPolyline(QPolygon({QPoint(m, b - l), QPoint(m, b), QPoint(m + l, b)}));
    p.drawPolyline(QPolygon({QPoint(r - l, b), QPoint(r, b), QPoint(r, b - l)}));
    p.setPen(QPen(QColor(255, 255, 255, 200), 2));
    // Centred on the point the bird was moved to, so the two must change together.
    p.drawEllipse(QPointF(86, 66), 26, 26);
    return image;
}

QImage studioMark() {
    QImage image(100, 100, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(image.rect(), QColor(0xf4, 0xef, 0xe6));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2f, 0x3b, 0x4c));
    p.drawEllipse(QPointF(50, 50), 44, 44);
    // The background colour again: a bar and a stem, both centred on x = 50, cut a T out of the
    // disc.
    p.setBrush(QColor(0xf4, 0xef, 0xe6));
    p.drawRect(QRectF(27, 27, 46, 12));
    p.drawRect(QRectF(44, 27, 12, 48));
    p.setBrush(QColor(0xe0, 0x8a, 0x2e));
    p.drawRect(QRectF(60, 60, 13, 13));
    return image;
}

// The icon's shapes in a 32-unit square, shared by the bitmap and the SVG.
struct IconShapes {
    QColor body{0x2f, 0x3b, 0x4c};
    QColor ring{0xd8, 0xde, 0xe6};
    QColor lens{0x1f, 0x6f, 0xb2};
    QColor flash{0xf2, 0xc1, 0x4e};
    QColor shine{0xff, 0xff, 0xff};
    // Reaches down to y = 11, past the body's top at 9, so the body hides its rounded lower
    // corners.
    QRectF hump{10, 5, 10, 6};
    QRectF bodyRect{2, 9, 28, 19};
    QRectF flashRect{23, 12, 4, 2.5};
    // The middle of bodyRect: 2 + 28 / 2 and 9 + 19 / 2.
    QPointF centre{16, 18.5};
    double ringRadius = 7.5;
    double lensRadius = 5;
    QPointF shineCentre{14, 16.5};
    double shineRadius = 1.6;
};

QImage iconBitmap() {
    const IconShapes s;
    QImage image(32, 32, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, and the area around the camera has to stay transparent.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(s.body);
    p.drawRoundedRect(s.hump, 1.5, 1.5);
    p.drawRoundedRect(s.bodyRect, 3, 3);
    p.setBrush(s.flash);
    p.drawRect(s.flashRect);
    p.setBrush(s.ring);
    p.drawEllipse(s.centre, s.ringRadius, s.ringRadius);
    p.setBrush(s.lens);
    p.drawEllipse(s.centre, s.lensRadius, s.lensRadius);
    p.setBrush(s.shine);
    p.drawEllipse(s.shineCentre, s.shineRadius, s.shineRadius);
    // Painting must be finished before the image is converted.
    p.end();
    // Sixteen colours: transparent, the five shape colours and blends of them for the edges.
    QList<QRgb> table = {qRgba(0, 0, 0, 0), s.body.rgb(),  s.ring.rgb(),
                         s.lens.rgb(),      s.flash.rgb(), s.shine.rgb()};
    // With the six colours above, these five blends and the five half-transparent entries below
    // fill the table to exactly 16.
    const QColor pairs[][2] = {{s.body, s.ring},
                               {s.ring, s.lens},
                               {s.lens, s.shine},
                               {s.body, s.flash},
                               {s.body, s.shine}};
    for (const auto& pair : pairs) {
        // The midpoint of each channel, rounded down: body and ring give (47 + 216) / 2 = 131, 140
        // and 153.
        table.append(qRgb((pair[0].red() + pair[1].red()) / 2,
                          (pair[0].green() + pair[1].green()) / 2,
                          (pair[0].blue() + pair[1].blue()) / 2));
    }
    // For the antialiased outline, where the body fades into the transparent background.
    for (int alpha : {64, 128, 192}) {
        table.append(qRgba(s.body.red(), s.body.green(), s.body.blue(), alpha));
    }
    table.append(qRgba(s.ring.red(), s.ring.green(), s.ring.blue(), 128));
    table.append(qRgba(s.flash.red(), s.flash.green(), s.flash.blue(), 128));
    // ThresholdDither takes the nearest table colour for each pixel, so flat areas stay free of
    // dither patterns.
    return image.convertToFormat(QImage::Format_Indexed8, table, Qt::ThresholdDither);
}

QString svgColour(const QColor& c) {
    return c.name(QColor::HexRgb);
}

QByteArray iconSvg() {
    const IconShapes s;
    QString text;
    // QTextStream formats numbers in the C locale by default, so 18.5 gets a decimal point
    // whatever the user's language.
    QTextStream out(&text);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\" "
           "viewBox=\"0 0 32 32\">\n"
        << "  <title>Vistrel</title>\n";
    const auto rect = [&](const QRectF& r, double radius, const QColor& c) {
        out << "  <rect x=\"" << r.x() << "\" y=\"" << r.y() << "\" width=\"" << r.width()
            << "\" height=\"" << r.height() << "\" rx=\"" << radius << "\" fill=\"" << svgColour(c)
            << "\"/>\n";
    };
    const auto circle = [&](const QPointF& centre, double radius, const QColor& c) {
        out << "  <circle cx=\"" << centre.x() << "\" cy=\"" << centre.y() << "\" r=\"" << radius
            << "\" fill=\"" << svgColour(c) << "\"/>\n";
    };
    // Later SVG elements cover earlier ones, so this order, like the corner radii 1.5, 3 and 0,
    // has to match iconBitmap().
    rect(s.hump, 1.5, s.body);
    rect(s.bodyRect, 3, s.body);
    rect(s.flashRect, 0, s.flash);
    circle(s.centre, s.ringRadius, s.ring);
    circle(s.centre, s.lensRadius, s.lens);
    circle(s.shineCentre, s.shineRadius, s.shine);
    out << "</svg>\n";
    out.flush();
    return text.toUtf8();
}

// Encodes in memory, so that the icon reaches the disk through writeFile() like the other
// pictures.
QByteArray png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

int main(int argc, char* argv[]) {
    // Comes before the argument check because Qt removes its own options, such as -platform, from
    // argc and argv.
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
    // Stops at the first file that cannot be written; those written before it stay in the folder.
    const bool ok = writeFile(folder + "about-scene.bmp", encodeBmp24(aboutScene())) &&
                    writeFile(folder + "about-studio.jpg", encodeJpeg420(studioMark())) &&
                    writeFile(folder + "org.tarnwick.Vistrel.png", png(iconBitmap())) &&
                    writeFile(folder + "org.tarnwick.Vistrel.svg", iconSvg());
    return ok ? 0 : 1;
}
