// The main window on a scaled display (CTest runs this class at several QT_SCALE_FACTOR
// settings): its pictures use the display's own pixels, and fill their boxes exactly.
#include "MainWindowFixture.h"
#include "TestRunner.h"
#include "framework/LayoutScale.h"

#include <QLabel>

#include <cmath>

using testcam::DeviceScript;
using testcam::Picture;

namespace {

// A picture with detail in every pixel: one-pixel stripes, black and white, across and down.
QImage stripes(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            image.setPixel(x, y, ((x + y) % 2 == 0) ? 0xff000000 : 0xffffffff);
        }
    }
    return image;
}

// How many pixels of `part` differ from `expected`, placed at `at` inside it.
int differingPixels(const QImage& part, const QImage& expected, QPoint at = {}) {
    int differing = 0;
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            if (!nearColour(part.pixelColor(at.x() + x, at.y() + y), expected.pixelColor(x, y),
                            8)) {
                ++differing;
            }
        }
    }
    return differing;
}

// A widget's look, in the display's pixels.
QImage grabbed(QWidget* widget) {
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QSize inDisplayPixels(QSize size, qreal ratio) {
    return QSize(qRound(size.width() * ratio), qRound(size.height() * ratio));
}

} // namespace

class TestDisplayScaling : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { MainWindowFixture::installCamera(); }

    // A scaled display scales text and layout alike, and a font taller than the layouts' at the
    // density they are made for is the desktop's choice: neither moves or grows a control.
    void layoutStaysAsStoredWhateverTheFontsHeight() {
        QWidget window;
        window.setFont(QFont(QStringLiteral("Sans Serif"), 10));
        QCOMPARE_GT(window.fontMetrics().height(), 13);
        auto* label = new QLabel(QStringLiteral("seconds"), &window);
        label->setObjectName(QStringLiteral("Label3"));
        label->setGeometry(280, 24, 45, 13);
        window.resize(609, 89);
        LayoutScale::apply(&window);
        QCOMPARE(label->geometry(), QRect(280, 24, 45, 13));
        QCOMPARE(window.size(), QSize(609, 89));
    }

    // A thumbnail as large as its box's display pixels shows each of them: a stretched picture
    // is scaled to the display's pixels, not to the layout's and then blown up.
    void thumbnailsShowEveryDisplayPixel() {
        MainWindowFixture fixture;
        const qreal ratio = fixture.form->devicePixelRatioF();
        for (TImage* thumbnail : {fixture.form->Image2, fixture.form->Image7}) {
            const QImage look = grabbed(thumbnail);
            const QImage picture = stripes(look.size());
            thumbnail->SetPicture(picture);
            QCOMPARE(look.size(), inDisplayPixels(thumbnail->size(), ratio));
            QCOMPARE(differingPixels(grabbed(thumbnail), picture), 0);
        }
    }

    // The live picture is made at the display's pixels and drawn one to one; the box's inside
    // beside it shows the background, with no strip left over at any edge.
    void previewShowsEveryDisplayPixelAndFillsItsBox() {
        DeviceScript camera;
        camera.picture = Picture::Moving;
        MainWindowFixture fixture({camera});
        TForm1* form = fixture.form;
        const qreal ratio = form->devicePixelRatioF();
        fixture.click(form->Button1);
        CaptureView* preview = MainWindowFixture::previewWindow(form);
        QVERIFY(preview != nullptr);
        // 640 x 480 frames fit the 289 x 289 box as 289 x 216 of the layout's pixels.
        const QSize shown = inDisplayPixels(QSize(289, 216), ratio);
        QTRY_COMPARE(preview->shownFrame().size(), shown);
        // The picture and the box's look are taken with no event in between: the same frame.
        const QImage frame = preview->shownFrame().convertToFormat(QImage::Format_RGB32);
        const QImage box = grabbed(form->Panel1);
        const QRect inside(QPoint(std::lround(8 * ratio), std::lround(8 * ratio)),
                           inDisplayPixels(QSize(289, 289), ratio));
        QCOMPARE(differingPixels(box, frame, inside.topLeft()), 0);
        const QColor background = preview->palette().window().color();
        for (int y = inside.top() + shown.height(); y <= inside.bottom(); ++y) {
            for (int x = inside.left(); x <= inside.right(); ++x) {
                QVERIFY2(box.pixelColor(x, y) == background,
                         qPrintable(QStringLiteral("%1,%2 of the box").arg(x).arg(y)));
            }
        }
    }
};

VISTREL_TEST_CLASS(TestDisplayScaling, "forms_display_scaling");
#include "tst_scaling.moc"
