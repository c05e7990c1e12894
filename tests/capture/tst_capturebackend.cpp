// The GStreamer capture backend on the test camera: the real pipeline, the real widget.
#include "CaptureLogRecorder.h"
#include "Colours.h"
#include "ModalAnswerer.h"
#include "TestCamera.h"
#include "TestCameraTypes.h"
#include "TestRunner.h"
#include "capture/api/CaptureApi.h"
#include "capture/api/CaptureBackend.h"
#include "capture/gstreamer/CaptureSession.h"
#include "capture/gstreamer/CaptureView.h"
#include "capture/gstreamer/DeviceCatalogue.h"
#include "capture/gstreamer/GstCaptureBackend.h"

#include "capture/gstreamer/DibWriter.h"
#include "capture/gstreamer/FrameConverter.h"
#include "capture/gstreamer/FrameFormat.h"
#include "capture/gstreamer/JpegDecoder.h"
#include "capture/gstref/GstRef.h"
#include "capture/settings/ControlSlider.h"
#include "capture/settings/FormatDialog.h"
#include "capture/settings/SourceDialog.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWidget>
#include <QtEndian>

#include <cstring>

using testcam::DeviceScript;
using testcam::Fault;
using testcam::TestCamera;

// GstRef releases each type as GStreamer made it: a mini object (an event, a sample, caps) with
// gst_mini_object_unref, decided by its type; a GObject only where it is declared one; anything
// else (a structure) does not compile.
static_assert(gstref::MiniObject<GstEvent> && !gstref::Object<GstEvent>);
static_assert(gstref::MiniObject<GstSample> && gstref::MiniObject<GstCaps>);
static_assert(gstref::Object<GstDeviceMonitor> && !gstref::MiniObject<GstDeviceMonitor>);
static_assert(!gstref::MiniObject<GstStructure> && !gstref::Object<GstStructure>);

namespace {

DeviceScript camera(const QString& name, QColor colour = Qt::red) {
    DeviceScript script;
    script.name = name;
    script.colour = colour;
    return script;
}

// A JPEG picture of one colour, as an MJPEG camera sends its frames.
QByteArray jpegOf(QSize size, const QColor& colour) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG", 85);
    return bytes;
}

// A camera's MJPEG frame as the pipeline hands it on.
GstRef<GstSample> sampleOf(const QByteArray& jpeg, QSize size) {
    const GstRef<GstBuffer> buffer =
        GstRef<GstBuffer>::adopt(gst_buffer_new_memdup(jpeg.constData(), gsize(jpeg.size())));
    const GstRef<GstCaps> caps = GstRef<GstCaps>::adopt(
        gst_caps_new_simple("image/jpeg", "width", G_TYPE_INT, size.width(), "height", G_TYPE_INT,
                            size.height(), "framerate", GST_TYPE_FRACTION, 30, 1, nullptr));
    return GstRef<GstSample>::adopt(gst_sample_new(buffer.get(), caps.get(), nullptr, nullptr));
}

// A frame of four coloured quarters, split at whole blocks of any subsampling or JPEG coding:
// red above green on the left, blue above white on the right. Its width leaves two bytes of
// padding at the end of each of a bitmap file's rows.
QImage quarteredFrame() {
    QImage frame(66, 32, FrameFormat::Image);
    frame.fill(Qt::white);
    const auto paint = [&frame](QRect area, Qt::GlobalColor colour) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                frame.setPixelColor(x, y, colour);
            }
        }
    };
    paint(QRect(0, 0, 32, 16), Qt::red);
    paint(QRect(0, 16, 32, 16), Qt::green);
    paint(QRect(32, 0, 34, 16), Qt::blue);
    return frame;
}

// `frame` as a camera sends it: in the raw `format`, or as MJPEG.
GstRef<GstSample> cameraSampleOf(const QImage& frame, const QString& format) {
    if (format == QLatin1String("MJPEG")) {
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        frame.save(&buffer, "JPG", 95);
        return sampleOf(jpeg, frame.size());
    }
    GstVideoInfo in;
    GstVideoInfo out;
    gst_video_info_set_format(&in, GST_VIDEO_FORMAT_BGRx, guint(frame.width()),
                              guint(frame.height()));
    gst_video_info_set_format(&out, gst_video_format_from_string(qPrintable(format)),
                              guint(frame.width()), guint(frame.height()));
    const GstRef<GstBuffer> source = GstRef<GstBuffer>::adopt(
        gst_buffer_new_memdup(frame.constBits(), gsize(frame.sizeInBytes())));
    const GstRef<GstBuffer> converted =
        GstRef<GstBuffer>::adopt(gst_buffer_new_allocate(nullptr, out.size, nullptr));
    GstVideoFrame from;
    GstVideoFrame to;
    gst_video_frame_map(&from, &in, source.get(), GST_MAP_READ);
    gst_video_frame_map(&to, &out, converted.get(), GST_MAP_WRITE);
    GstVideoConverter* converter = gst_video_converter_new(&in, &out, nullptr);
    gst_video_converter_frame(converter, &from, &to);
    gst_video_converter_free(converter);
    gst_video_frame_unmap(&to);
    gst_video_frame_unmap(&from);
    const GstRef<GstCaps> caps = GstRef<GstCaps>::adopt(gst_video_info_to_caps(&out));
    return GstRef<GstSample>::adopt(gst_sample_new(converted.get(), caps.get(), nullptr, nullptr));
}

QStringList driverNames() {
    QStringList names;
    char name[80];
    char version[80];
    for (UINT i = 0; i < 12 && capGetDriverDescriptionA(i, name, 80, version, 80) != 0; ++i) {
        names << QString::fromLocal8Bit(name);
    }
    return names;
}

LRESULT send(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return SendMessageA(window, message, wParam, lParam);
}

QSize imageSize(HWND window) {
    CAPSTATUS status{};
    if (send(window, WM_CAP_GET_STATUS, sizeof status, reinterpret_cast<LPARAM>(&status)) == 0) {
        return {};
    }
    return QSize(int(status.uiImageWidth), int(status.uiImageHeight));
}

// How many frames the camera has delivered to the window since it connected.
DWORD framesArrived(HWND window) {
    CAPSTATUS status{};
    send(window, WM_CAP_GET_STATUS, sizeof status, reinterpret_cast<LPARAM>(&status));
    return status.dwCurrentVideoFrame;
}

void saveDib(HWND window, const QString& path) {
    const QByteArray name = path.toLocal8Bit();
    send(window, WM_CAP_FILE_SAVEDIBA, 0, reinterpret_cast<LPARAM>(name.constData()));
}

DWORD framesSeen = 0;
DWORD lastBufferLength = 0;
LRESULT countFrame(HWND, VIDEOHDR* header) {
    ++framesSeen;
    lastBufferLength = header->dwBufferLength;
    return 1;
}

} // namespace

class TestCaptureBackend : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        gst_init(nullptr, nullptr);
        TestCamera::install();
        m_backend = std::make_unique<GstCaptureBackend>();
        CaptureBackend::install(m_backend.get());
    }
    void cleanupTestCase() {
        CaptureBackend::install(nullptr);
        m_backend.reset();
    }

    void init() {
        m_parent = std::make_unique<QWidget>();
        m_parent->resize(400, 400);
        TestCamera::setDevices({camera("Test camera")});
    }
    void cleanup() { m_parent.reset(); }

    void dibFilesArePaddedAndBottomUp_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("1 pixel, 3 bytes of padding") << 1;
        QTest::newRow("3 pixels, 3 bytes of padding") << 3;
        QTest::newRow("4 pixels, none") << 4;
        QTest::newRow("5 pixels, 1 byte") << 5;
    }
    void dibFilesArePaddedAndBottomUp() {
        QFETCH(int, width);
        const int height = 3;
        const int stride = width * 4 + 8; // frames may have gaps between rows
        QByteArray frame(stride * height, char(0x5A));
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                uchar* p = reinterpret_cast<uchar*>(frame.data()) + y * stride + x * 4;
                p[0] = uchar(x * 40);  // blue
                p[1] = uchar(y * 80);  // green
                p[2] = uchar(200 - x); // red
            }
        }
        // The frame as the pipeline delivers it: blue, green, red and a spare byte a pixel.
        const QImage image(reinterpret_cast<const uchar*>(frame.constData()), width, height, stride,
                           FrameFormat::Image);
        const QByteArray bmp = DibWriter::encode(image);
        const int rowSize = (width * 3 + 3) / 4 * 4;
        QCOMPARE(bmp.size(), 54 + rowSize * height);
        for (int row = 0; row < height; ++row) {
            const int y = height - 1 - row; // the file's first row is the frame's bottom one
            const char* line = bmp.constData() + 54 + row * rowSize;
            for (int x = 0; x < width; ++x) {
                QCOMPARE(uchar(line[x * 3]), uchar(x * 40));
                QCOMPARE(uchar(line[x * 3 + 1]), uchar(y * 80));
                QCOMPARE(uchar(line[x * 3 + 2]), uchar(200 - x));
            }
            for (int pad = width * 3; pad < rowSize; ++pad) {
                QCOMPARE(line[pad], char(0));
            }
        }
        const QImage read = QImage::fromData(bmp, "BMP");
        QCOMPARE(read.size(), QSize(width, height));
        QCOMPARE(read.pixelColor(width - 1, 0), QColor(200 - (width - 1), 0, (width - 1) * 40));
    }

    // A saved frame, whatever the camera sends, is converted or decoded straight into a bitmap
    // file's rows: the whole frame, its top row last in the file, each row's padding zero, also
    // when the file's memory is that of an earlier file lent again.
    void savedFramesAreWholeBottomUpBitmaps_data() {
        QTest::addColumn<QString>("format");
        QTest::newRow("BGRx, handed on as it is") << "BGRx";
        QTest::newRow("YUY2") << "YUY2";
        QTest::newRow("I420") << "I420";
        QTest::newRow("MJPEG") << "MJPEG";
    }
    void savedFramesAreWholeBottomUpBitmaps() {
        QFETCH(QString, format);
        const QImage frame = quarteredFrame();
        const GstRef<GstSample> sample = cameraSampleOf(frame, format);
        FrameConverter converter;
        QByteArray earlier(54 + 200 * 50, char(0x77));
        QImage canvas;
        for (int round = 0; round < 2; ++round) {
            const QByteArray file =
                converter.convertToDib(sample.get(), std::move(earlier), canvas);
            const int rowSize = 200;
            QCOMPARE(file.size(), 54 + rowSize * frame.height());
            QCOMPARE(qFromLittleEndian<qint32>(file.constData() + 22), frame.height());
            for (int row = 0; row < frame.height(); ++row) {
                QCOMPARE(file.mid(54 + row * rowSize + 198, 2), QByteArray(2, 0));
            }
            const QImage saved = QImage::fromData(file, "BMP");
            QCOMPARE(saved.size(), frame.size());
            const QList<QPair<QPoint, QColor>> quarters = {{QPoint(8, 4), Qt::red},
                                                           {QPoint(8, 27), Qt::green},
                                                           {QPoint(57, 4), Qt::blue},
                                                           {QPoint(57, 27), Qt::white}};
            for (const auto& [at, colour] : quarters) {
                QVERIFY2(nearColour(saved.pixelColor(at), colour),
                         qPrintable(QStringLiteral("%1,%2 is %3")
                                        .arg(at.x())
                                        .arg(at.y())
                                        .arg(saved.pixelColor(at).name())));
            }
            earlier = file;
        }
    }

    // A saved frame may be converted by several threads, a band of rows each, and the bands may
    // end on an odd row. The file is the same, byte for byte, as one thread makes it: also for
    // the formats whose rows share their colour (I420, NV12), which GStreamer 1.22 converts
    // wrongly in several threads.
    void savedFramesAreTheSameInSeveralThreads_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QSize>("size");
        QTest::newRow("YUY2 642x479") << QStringLiteral("YUY2") << QSize(642, 479);
        QTest::newRow("UYVY 642x479") << QStringLiteral("UYVY") << QSize(642, 479);
        QTest::newRow("RGB 641x479") << QStringLiteral("RGB") << QSize(641, 479);
        QTest::newRow("GRAY8 641x3") << QStringLiteral("GRAY8") << QSize(641, 3);
        QTest::newRow("I420 641x479") << QStringLiteral("I420") << QSize(641, 479);
        QTest::newRow("NV12 641x479") << QStringLiteral("NV12") << QSize(641, 479);
        QTest::newRow("NV21 640x480") << QStringLiteral("NV21") << QSize(640, 480);
    }
    void savedFramesAreTheSameInSeveralThreads() {
        QFETCH(QString, format);
        QFETCH(QSize, size);
        // Every pixel differs from its neighbours, so that a row converted with another's
        // colour, or not at all, changes the file.
        QImage frame(size, FrameFormat::Image);
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                frame.setPixel(
                    x, y,
                    qRgb((x * 37 + y * 11) % 256, (x * 5 + y * 83) % 256, (x * x + y * 29) % 256));
            }
        }
        const GstRef<GstSample> sample = cameraSampleOf(frame, format);
        FrameConverter oneThread(1);
        FrameConverter fourThreads(4);
        QImage canvas;
        const QByteArray expected = oneThread.convertToDib(sample.get(), {}, canvas);
        QCOMPARE(expected.size(), 54 + ((size.width() * 3 + 3) & ~3) * size.height());
        QImage ownCanvas;
        for (int round = 0; round < 2; ++round) {
            QVERIFY(fourThreads.convertToDib(sample.get(), {}, ownCanvas) == expected);
        }
    }

    // A camera may deliver frames whose rows are padded beyond what the caps imply (libcamera
    // and PipeWire describe such rows in a video meta). The picture shown and saved follows the
    // buffer's own layout, whether the frame is handed on as it is or scaled.
    void paddedRowsAreReadByTheFramesOwnLayout_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("own size, handed on as it is") << QSize(6, 4);
        QTest::newRow("scaled") << QSize(3, 2);
    }
    void paddedRowsAreReadByTheFramesOwnLayout() {
        QFETCH(QSize, size);
        const int width = 6;
        const int height = 4;
        const int stride = width * 4 + 40;
        const gsize offset = 16;
        const gsize bytes = offset + gsize(stride) * height;
        GstBuffer* buffer = gst_buffer_new_allocate(nullptr, bytes, nullptr);
        GstMapInfo map;
        QVERIFY(gst_buffer_map(buffer, &map, GST_MAP_WRITE));
        std::memset(map.data, 0xFF, bytes); // padding: white
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                guint8* p = map.data + offset + gsize(y) * stride + gsize(x) * 4;
                p[0] = 0;               // blue
                p[1] = guint8(y * 60);  // green
                p[2] = guint8(200 - y); // red
                p[3] = 0;
            }
        }
        gst_buffer_unmap(buffer, &map);
        gsize offsets[GST_VIDEO_MAX_PLANES] = {offset};
        gint strides[GST_VIDEO_MAX_PLANES] = {stride};
        gst_buffer_add_video_meta_full(buffer, GST_VIDEO_FRAME_FLAG_NONE, GST_VIDEO_FORMAT_BGRx,
                                       width, height, 1, offsets, strides);
        GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", "width",
                                            G_TYPE_INT, width, "height", G_TYPE_INT, height,
                                            "framerate", GST_TYPE_FRACTION, 30, 1, nullptr);
        const GstRef<GstSample> sample =
            GstRef<GstSample>::adopt(gst_sample_new(buffer, caps, nullptr, nullptr));
        gst_buffer_unref(buffer);
        gst_caps_unref(caps);

        FrameConverter converter;
        const QImage picture = converter.convert(sample.get(), size);
        QCOMPARE(picture.size(), size);
        // Each row of the picture is one of the frame's rows it was scaled from.
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                const QColor pixel = picture.pixelColor(x, y);
                bool fromItsRows = false;
                for (int row = y * height / size.height(); row < (y + 1) * height / size.height();
                     ++row) {
                    fromItsRows = fromItsRows || nearColour(pixel, QColor(200 - row, row * 60, 0));
                }
                QVERIFY2(fromItsRows,
                         qPrintable(
                             QStringLiteral("pixel %1,%2 is %3").arg(x).arg(y).arg(pixel.name())));
            }
        }
    }

    // A frame that cannot be made a picture (its buffer shorter than its format, or no raw video
    // at all) gives no picture, and the log says which frame and why, once for each kind of
    // frame and size rather than for every frame.
    void aFrameThatCannotBeConvertedIsLoggedOnce() {
        const CaptureLogRecorder log;
        const GstRef<GstCaps> shortFrames = GstRef<GstCaps>::adopt(
            gst_caps_from_string("video/x-raw,format=I420,width=640,height=480,framerate=30/1"));
        const GstRef<GstCaps> notRaw = GstRef<GstCaps>::adopt(
            gst_caps_from_string("video/x-h264,width=640,height=480,stream-format=byte-stream"));
        const GstRef<GstBuffer> buffer =
            GstRef<GstBuffer>::adopt(gst_buffer_new_allocate(nullptr, 1000, nullptr));
        FrameConverter converter;
        for (const GstRef<GstCaps>& caps : {shortFrames, shortFrames, notRaw, notRaw}) {
            const GstRef<GstSample> sample = GstRef<GstSample>::adopt(
                gst_sample_new(buffer.get(), caps.get(), nullptr, nullptr));
            QVERIFY(converter.convert(sample.get(), QSize(320, 240)).isNull());
        }
        const QStringList lines = CaptureLogRecorder::lines();
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].contains("I420 640×480") && lines[0].contains("320×240") &&
                     lines[0].contains("cannot be read"),
                 qPrintable(lines[0]));
        QVERIFY2(lines[1].contains("video/x-h264") && lines[1].contains("no raw video frame"),
                 qPrintable(lines[1]));
    }

    // A mode that the camera cannot give fails the connect, and the log names the two elements
    // that would not link, not only the camera.
    void aModeTheCameraCannotGiveNamesTheElementsThatWouldNotLink() {
        TestCamera::setDevices({camera("Test camera")}); // YUY2 only
        const HWND window =
            capCreateCaptureWindowA("", WS_CHILD | WS_VISIBLE, 0, 0, 160, 120, m_parent.get(), 0);
        CaptureSession* session = m_backend->session(window);
        QVERIFY(session != nullptr);
        DeviceCatalogue cameras;
        cameras.refresh();
        const GstRef<GstCaps> jpeg = GstRef<GstCaps>::adopt(
            gst_caps_from_string("image/jpeg,width=1920,height=1080,framerate=30/1"));
        const CaptureMode mode = CaptureMode::fromCaps(jpeg.get()).value(0);
        QVERIFY(mode.isValid());
        const CaptureLogRecorder log;
        QVERIFY(!session->connectDevice(cameras.device(0), mode));
        const QStringList failed = CaptureLogRecorder::containing("could not be linked");
        QCOMPARE(failed.size(), 1);
        QVERIFY2(failed[0].contains("\"Test camera\"") && failed[0].contains("vistreltestcamsrc") &&
                     failed[0].contains("to capsfilter") && failed[0].contains("MJPEG"),
                 qPrintable(failed[0]));
    }

    // An MJPEG frame is decoded only when it is shown or saved: for the preview scaled down in
    // the decoder to the smallest of its sizes that still covers the shown size, for a save at its
    // own size. One whose data ends early inside, though it ends as a JPEG picture does, gives no
    // picture rather than one that the decoder finished in grey.
    void mjpegFramesAreDecodedAtTheSizeTheyAreShown_data() {
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QSize>("shown");
        QTest::addColumn<QSize>("decoded"); // the decoder's own size before the last scaling
        QTest::newRow("1080p in the main window's box, at 1/4")
            << QSize(1920, 1080) << QSize(289, 163) << QSize(480, 270);
        QTest::newRow("720p shown at 400, at 1/2")
            << QSize(1280, 720) << QSize(400, 225) << QSize(640, 360);
        QTest::newRow("small frame, at its own size")
            << QSize(320, 240) << QSize(289, 217) << QSize(320, 240);
        QTest::newRow("saved, at its own size")
            << QSize(1920, 1080) << QSize() << QSize(1920, 1080);
    }
    void mjpegFramesAreDecodedAtTheSizeTheyAreShown() {
        QFETCH(QSize, frame);
        QFETCH(QSize, shown);
        QFETCH(QSize, decoded);
        const QByteArray jpeg = jpegOf(frame, QColor(40, 160, 90));
        QCOMPARE(JpegDecoder::scaleDenominator(frame, shown), frame.width() / decoded.width());
        const JpegDecoder::Decoded direct = JpegDecoder::decode(
            reinterpret_cast<const std::uint8_t*>(jpeg.constData()), size_t(jpeg.size()), shown);
        QCOMPARE(direct.picture.size(), decoded);
        const GstRef<GstSample> sample = sampleOf(jpeg, frame);
        FrameConverter converter;
        const QImage picture = converter.convert(sample.get(), shown);
        QCOMPARE(picture.size(), shown.isEmpty() ? frame : shown);
        for (const QPoint at : {QPoint(0, 0), QPoint(picture.width() - 1, picture.height() - 1)}) {
            QVERIFY2(nearColour(picture.pixelColor(at), QColor(40, 160, 90)),
                     qPrintable(picture.pixelColor(at).name()));
        }
    }
    // A damaged MJPEG frame gives no picture, neither for the preview nor to be saved, and the log
    // says why once for each size asked. A header that claims a huge size is refused before
    // anything is allocated or decoded for it.
    void aDamagedMjpegFrameGivesNoPicture_data() {
        QTest::addColumn<QByteArray>("damaged");
        QTest::addColumn<QString>("frame");  // as the log names it
        QTest::addColumn<QString>("reason"); // what the log says of it, where it is ours
        const QByteArray whole = jpegOf(QSize(640, 480), QColor(40, 160, 90));
        // The data cut at half its length, and the end-of-image marker put back after it.
        QTest::newRow("data cut short") << whole.left(whole.size() / 2) + QByteArray("\xff\xd9", 2)
                                        << "MJPEG 640×480" << QString();
        // The baseline frame header's height and width (after its length and precision).
        QByteArray huge = whole;
        const qsizetype header = huge.indexOf(QByteArray("\xff\xc0", 2));
        QVERIFY(header > 0);
        for (const qsizetype at : {header + 5, header + 7}) {
            huge[at] = char(0xff);
            huge[at + 1] = char(0xdc); // 65500, the most a JPEG can have
        }
        QTest::newRow("header claiming 65500×65500")
            << huge << "MJPEG 65500×65500"
            << "its header claims more pixels than a picture can have";
    }
    void aDamagedMjpegFrameGivesNoPicture() {
        QFETCH(QByteArray, damaged);
        QFETCH(QString, frame);
        QFETCH(QString, reason);
        const QSize size(640, 480); // as the camera's format gives it
        const CaptureLogRecorder log;
        FrameConverter converter;
        QImage canvas;
        for (const QSize shown : {QSize(289, 217), QSize()}) {
            QVERIFY(converter.convert(sampleOf(damaged, size).get(), shown).isNull());
        }
        QVERIFY(converter.convertToDib(sampleOf(damaged, size).get(), {}, canvas).isEmpty());
        const QByteArray whole = jpegOf(size, QColor(40, 160, 90));
        QVERIFY(!converter.convert(sampleOf(whole, size).get()).isNull());
        QVERIFY(!converter.convertToDib(sampleOf(whole, size).get(), {}, canvas).isEmpty());
        // Once for the preview's size, once for the saved size, which both saves share.
        const QStringList lines = CaptureLogRecorder::containing(frame);
        QCOMPARE(lines.size(), 2);
        for (const QString& line : lines) {
            QVERIFY2(line.contains(reason), qPrintable(line));
        }
    }

    void listsTheCameras_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("listed");
        QTest::newRow("none") << 0 << 0;
        QTest::newRow("one") << 1 << 1;
        QTest::newRow("two") << 2 << 2;
        QTest::newRow("eleven") << 11 << 10;
    }
    void listsTheCameras() {
        QFETCH(int, count);
        QFETCH(int, listed);
        QList<DeviceScript> scripts;
        for (int i = 0; i < count; ++i) {
            scripts << camera(QStringLiteral("Camera %1").arg(i));
        }
        TestCamera::setDevices(scripts);
        const QStringList names = driverNames();
        QCOMPARE(names.size(), listed);
        for (int i = 0; i < listed; ++i) {
            QCOMPARE(names[i], QStringLiteral("Camera %1").arg(i));
        }
    }

    // Cameras deliver what their source opens them in (libcamera's NV12, PipeWire's I420 or
    // RGB, a UVC camera's YUY2); each is converted for the preview and the saved picture.
    void previewsAndSavesEveryRawFormat_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QColor>(
            "colour"); // one whose channels differ, where the format has colour
        const QColor orange(240, 140, 20);
        for (const char* format : {"YUY2", "NV12", "I420", "UYVY", "RGB", "BGRx"}) {
            QTest::newRow(format) << QString::fromLatin1(format) << orange;
        }
        QTest::newRow("GRAY8") << QStringLiteral("GRAY8") << QColor(Qt::white);
    }
    void previewsAndSavesEveryRawFormat() {
        QFETCH(QString, format);
        QFETCH(QColor, colour);
        DeviceScript script = camera("Test camera", colour);
        script.format = format;
        TestCamera::setDevices({script});
        const HWND window =
            capCreateCaptureWindowA("", WS_CHILD | WS_VISIBLE, 0, 0, 320, 240, m_parent.get(), 0);
        QCOMPARE(send(window, WM_CAP_DRIVER_CONNECT, 0), LRESULT(1));
        send(window, WM_CAP_SET_PREVIEWRATE, 33);
        QCOMPARE(send(window, WM_CAP_SET_PREVIEW, 1), LRESULT(1));
        CaptureView* widget = m_backend->view(window);
        QVERIFY(widget != nullptr);
        QTRY_VERIFY(nearColour(widget->grab().toImage().pixelColor(10, 10), colour));

        QTemporaryDir dir;
        const QString path = dir.filePath("frame.bmp");
        saveDib(window, path);
        const QImage saved(path, "BMP");
        QCOMPARE(saved.size(), QSize(640, 480));
        QVERIFY(nearColour(saved.pixelColor(320, 240), colour));
        DestroyWindow(window);
    }

    // Frames of odd and extreme sizes, whose rows are padded and whose colour planes are
    // subsampled unevenly, are shown and saved whole, at their own size.
    void previewsAndSavesOddSizes_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QSize>("size");
        for (const char* format : {"I420", "NV12", "RGB", "GRAY8"}) {
            QTest::addRow("%s 641x479", format) << QString::fromLatin1(format) << QSize(641, 479);
        }
        // YUY2 pairs its pixels: a camera sends it only in even widths.
        QTest::newRow("YUY2 642x479") << QStringLiteral("YUY2") << QSize(642, 479);
        QTest::newRow("YUY2 2x1") << QStringLiteral("YUY2") << QSize(2, 1);
        QTest::newRow("NV12 1x1") << QStringLiteral("NV12") << QSize(1, 1);
        QTest::newRow("I420 3x1") << QStringLiteral("I420") << QSize(3, 1);
        QTest::newRow("RGB 1x3") << QStringLiteral("RGB") << QSize(1, 3);
        QTest::newRow("YUY2 4096x2160") << QStringLiteral("YUY2") << QSize(4096, 2160);
    }
    void previewsAndSavesOddSizes() {
        QFETCH(QString, format);
        QFETCH(QSize, size);
        const QColor colour = format == "GRAY8" ? QColor(Qt::white) : QColor(240, 140, 20);
        DeviceScript script = camera("Test camera", colour);
        script.format = format;
        script.sizes = {size};
        TestCamera::setDevices({script});
        const HWND window =
            capCreateCaptureWindowA("", WS_CHILD | WS_VISIBLE, 0, 0, 320, 240, m_parent.get(), 0);
        const auto destroy = qScopeGuard([window] { DestroyWindow(window); });
        QCOMPARE(send(window, WM_CAP_DRIVER_CONNECT, 0), LRESULT(1));
        QCOMPARE(imageSize(window), size);
        send(window, WM_CAP_SET_PREVIEWRATE, 33);
        QCOMPARE(send(window, WM_CAP_SET_PREVIEW, 1), LRESULT(1));
        CaptureView* widget = m_backend->view(window);
        QVERIFY(widget != nullptr);
        QTRY_VERIFY(!widget->shownFrame().isNull());
        QVERIFY2(nearColour(widget->grab().toImage().pixelColor(0, 0), colour),
                 qPrintable(widget->grab().toImage().pixelColor(0, 0).name()));

        QTemporaryDir dir;
        const QString path = dir.filePath("frame.bmp");
        saveDib(window, path);
        const QImage saved(path, "BMP");
        QCOMPARE(saved.size(), size);
        for (const QPoint at : {QPoint(0, 0), QPoint(size.width() - 1, size.height() - 1),
                                QPoint(size.width() / 2, size.height() / 2)}) {
            QVERIFY2(nearColour(saved.pixelColor(at), colour),
                     qPrintable(QStringLiteral("%1 at %2,%3")
                                    .arg(saved.pixelColor(at).name())
                                    .arg(at.x())
                                    .arg(at.y())));
        }
    }

    // A camera that is opened in whatever it gives may change its frames' size while it
    // streams. The preview, the saved picture and the image size the window reports all follow
    // the frames that come after the change.
    void followsACameraThatChangesItsSize() {
        DeviceScript script = camera("Test camera", Qt::green);
        script.sizes = {QSize(640, 480), QSize(321, 241)};
        script.listsModes = false;
        script.resizeAfterFrames = 3;
        TestCamera::setDevices({script});
        const HWND window =
            capCreateCaptureWindowA("", WS_CHILD | WS_VISIBLE, 0, 0, 640, 480, m_parent.get(), 0);
        QCOMPARE(send(window, WM_CAP_DRIVER_CONNECT, 0), LRESULT(1));
        send(window, WM_CAP_SET_PREVIEWRATE, 33);
        QCOMPARE(send(window, WM_CAP_SET_PREVIEW, 1), LRESULT(1));
        CaptureView* widget = m_backend->view(window);
        QVERIFY(widget != nullptr);
        // Shown at its own size, since it fits the window.
        QTRY_COMPARE(widget->shownFrame().size(), QSize(321, 241));
        // The last row, clear of the last column: GStreamer's videotestsrc leaves the red
        // difference of an odd width's last pixel unwritten (in YUY2, the V byte of its last half
        // pair), so that pixel, and through the conversion's chroma its neighbours, show
        // whatever the buffer's memory held.
        const QColor corner = widget->shownFrame().pixelColor(310, 240);
        QVERIFY2(nearColour(corner, Qt::green), qPrintable(corner.name()));

        QTemporaryDir dir;
        const QString path = dir.filePath("frame.bmp");
        saveDib(window, path);
        const QImage saved(path, "BMP");
        QCOMPARE(saved.size(), QSize(321, 241));
        QVERIFY2(nearColour(saved.pixelColor(310, 240), Qt::green),
                 qPrintable(saved.pixelColor(310, 240).name()));
        QCOMPARE(imageSize(window), QSize(321, 241));
        DestroyWindow(window);
    }

    void previewPaintsSavesAndFollowsTheCamera() {
        const HWND window =
            capCreateCaptureWindowA("", WS_CHILD | WS_VISIBLE, 0, 0, 320, 240, m_parent.get(), 0);
        QVERIFY(IsWindow(window));
        QCOMPARE(driverNames(), QStringList({"Test camera"}));
        QCOMPARE(send(window, WM_CAP_DRIVER_CONNECT, 0), LRESULT(1));
        QCOMPARE(imageSize(window), QSize(640, 480));
        framesSeen = 0;
        send(window, WM_CAP_SET_PREVIEWRATE, 33);
        QCOMPARE(send(window, WM_CAP_SET_PREVIEW, 1), LRESULT(1));
        send(window, WM_CAP_SET_CALLBACK_FRAME, 0, reinterpret_cast<LPARAM>(&countFrame));

        CaptureView* widget = m_backend->view(window);
        QVERIFY(widget != nullptr);
        QTRY_VERIFY(nearColour(widget->grab().toImage().pixelColor(10, 10), Qt::red));
        // A 640 x 480 frame in a 320 x 240 window is scaled down to fill it exactly.
        QVERIFY(nearColour(widget->grab().toImage().pixelColor(315, 235), Qt::red));
        QTRY_VERIFY(framesSeen > 2);
        // The callback gets the camera's own frame: 640 x 480 in YUY2, two bytes a pixel.
        QCOMPARE(lastBufferLength, DWORD(640 * 480 * 2));
        // Previewing faster than the camera delivers shows each frame once, not again.
        send(window, WM_CAP_SET_PREVIEWRATE, 5);
        const DWORD arrivedBefore = framesArrived(window);
        QTRY_VERIFY(framesArrived(window) >= arrivedBefore + 6);
        const DWORD arrived = framesArrived(window);
        QVERIFY2(
            framesSeen <= arrived,
            qPrintable(QStringLiteral("%1 callbacks for %2 frames").arg(framesSeen).arg(arrived)));

        TestCamera::setColour(0, Qt::blue);
        QTRY_VERIFY(nearColour(widget->grab().toImage().pixelColor(10, 10), Qt::blue));

        QTemporaryDir dir;
        const QString path = dir.filePath("frame.bmp");
        saveDib(window, path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QCOMPARE(bytes.left(2), QByteArray("BM"));
        QCOMPARE(qFromLittleEndian<quint16>(bytes.constData() + 28), quint16(24));
        QCOMPARE(qFromLittleEndian<qint32>(bytes.constData() + 22), 480); // bottom-up
        QCOMPARE(bytes.size(), 54 + 640 * 3 * 480);
        const QImage saved = QImage::fromData(bytes, "BMP");
        QCOMPARE(saved.size(), QSize(640, 480));
        QVERIFY(nearColour(saved.pixelColor(0, 0), Qt::blue));
        QVERIFY(nearColour(saved.pixelColor(639, 479), Qt::blue));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList("frame.bmp"));

        send(window, WM_CAP_DRIVER_DISCONNECT);
        QVERIFY(widget->shownFrame().isNull());
        QCOMPARE(imageSize(window), QSize());
        saveDib(window, dir.filePath("after.bmp"));
        QVERIFY(!QFile::exists(dir.filePath("after.bmp")));
        QCOMPARE(send(window, WM_CAP_DRIVER_CONNECT, 0), LRESULT(1));
    }

    // The live picture is made at the size it is shown, follows the window's size, and is not
    // made at all while the preview is off.
    void previewPictureIsMadeAtTheShownSize() {
        const HWND window =
            capCreateCaptureWindowA("", WS_CHILD | WS_VISIBLE, 0, 0, 320, 240, m_parent.get(), 0);
        driverNames();
        QCOMPARE(send(window, WM_CAP_DRIVER_CONNECT, 0), LRESULT(1));
        send(window, WM_CAP_SET_PREVIEWRATE, 33);
        QCOMPARE(send(window, WM_CAP_SET_PREVIEW, 1), LRESULT(1));
        CaptureView* widget = m_backend->view(window);
        QTRY_COMPARE(widget->shownFrame().size(), QSize(320, 240));

        widget->resize(160, 160);
        QTRY_COMPARE(widget->shownFrame().size(), QSize(160, 120));
        const QImage painted = widget->grab().toImage();
        QVERIFY(nearColour(painted.pixelColor(155, 115), Qt::red));
        // Beside the picture: the window's own background, not an older, larger frame.
        QCOMPARE(painted.pixelColor(80, 140), widget->palette().window().color());

        QCOMPARE(send(window, WM_CAP_SET_PREVIEW, 0), LRESULT(1));
        widget->resize(320, 240);
        const DWORD arrivedBefore = framesArrived(window);
        QTRY_VERIFY(framesArrived(window) >= arrivedBefore + 3);
        QCOMPARE(widget->shownFrame().size(), QSize(160, 120));
        // A saved picture is the camera's whole frame, whatever is shown.
        QTemporaryDir dir;
        saveDib(window, dir.filePath("whole.bmp"));
        QCOMPARE(QImage(dir.filePath("whole.bmp"), "BMP").size(), QSize(640, 480));
        DestroyWindow(window);
    }

    void previewShowsTheFirstFrameAtOnce() {
        const HWND window =
            capCreateCaptureWindowA("", WS_CHILD | WS_VISIBLE, 0, 0, 320, 240, m_parent.get(), 0);
        driverNames();
        QCOMPARE(send(window, WM_CAP_DRIVER_CONNECT, 0), LRESULT(1));
        framesSeen = 0;
        // A preview interval of a minute: within the wait below only a frame shown as soon as
        // the preview starts can appear.
        send(window, WM_CAP_SET_PREVIEWRATE, 60000);
        QCOMPARE(send(window, WM_CAP_SET_PREVIEW, 1), LRESULT(1));
        send(window, WM_CAP_SET_CALLBACK_FRAME, 0, reinterpret_cast<LPARAM>(&countFrame));
        CaptureView* widget = m_backend->view(window);
        QTRY_VERIFY(nearColour(widget->grab().toImage().pixelColor(10, 10), Qt::red));
        // The frame callback, set right after the preview was switched on, gets that frame too,
        // at the next turn of the event loop.
        QTRY_COMPARE(framesSeen, DWORD(1));
        QCOMPARE(lastBufferLength, DWORD(640 * 480 * 2));
    }

    void startedInTheBackgroundListsAndFollowsTheCameras() {
        TestCamera::setDevices({camera("Front camera"), camera("Back camera")});
        const std::unique_ptr<GstCaptureBackend> started = GstCaptureBackend::startInBackground();
        CaptureBackend::install(started.get());
        const auto restore = qScopeGuard([this] { CaptureBackend::install(m_backend.get()); });
        QCOMPARE(driverNames(), QStringList({"Front camera", "Back camera"}));
        // The look taken at the start serves the first listing only; later ones look again.
        TestCamera::setDevices({camera("USB camera", Qt::green)});
        QCOMPARE(driverNames(), QStringList({"USB camera"}));
        const HWND window =
            capCreateCaptureWindowA("", WS_CHILD | WS_VISIBLE, 0, 0, 320, 240, m_parent.get(), 0);
        QCOMPARE(send(window, WM_CAP_DRIVER_CONNECT, 0), LRESULT(1));
        send(window, WM_CAP_SET_PREVIEW, 1);
        CaptureView* widget = started->view(window);
        QTRY_VERIFY(nearColour(widget->grab().toImage().pixelColor(10, 10), Qt::green));
    }

    void defaultModeIsNearest640x480_data() {
        QTest::addColumn<QList<QSize>>("sizes");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("offered") << QList<QSize>{{1280, 720}, {640, 480}, {320, 240}}
                                 << QSize(640, 480);
        QTest::newRow("nearest") << QList<QSize>{{1280, 720}, {320, 240}} << QSize(320, 240);
    }
    void defaultModeIsNearest640x480() {
        QFETCH(QList<QSize>, sizes);
        QFETCH(QSize, expected);
        DeviceScript script = camera("Test camera");
        script.sizes = sizes;
        TestCamera::setDevices({script});
        driverNames();
        const HWND window =
            capCreateCaptureWindowA("", WS_CHILD | WS_VISIBLE, 0, 0, 160, 120, m_parent.get(), 0);
        QCOMPARE(send(window, WM_CAP_DRIVER_CONNECT, 0), LRESULT(1));
        QCOMPARE(imageSize(window), expected);
        CAPDRIVERCAPS caps{};
        QCOMPARE(send(window, WM_CAP_DRIVER_GET_CAPS, sizeof caps, reinterpret_cast<LPARAM>(&caps)),
                 LRESULT(1));
        QCOMPARE(caps.fHasOverlay, 0);
        QCOMPARE(caps.fHasDlgVideoSource, 1);
        QCOMPARE(caps.fHasDlgVideoFormat, 1);
        QCOMPARE(send(window, WM_CAP_SET_OVERLAY, 1), LRESULT(0));
    }

    void faultsEndCleanlyAndAllowANewConnect_data() {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<bool>("connects");
        QTest::addColumn<QString>("logged"); // the log line that names the cause
        const QString stopped = QStringLiteral("^camera \"Test camera\" stopped: ");
        QTest::newRow("refuses to start")
            << Fault::RefuseStart << false << stopped + "error from \\S+: Device is busy \\(";
        QTest::newRow("never delivers")
            << Fault::NoFrames << false
            << stopped + "the camera delivered no frame within 5000 ms$";
        QTest::newRow("fails after frames")
            << Fault::ErrorAfterFrames << true
            << stopped + "error from \\S+: Could not read from the device \\(";
        QTest::newRow("ends after frames")
            << Fault::EndAfterFrames << true << stopped + "the camera ended its stream$";
    }
    void faultsEndCleanlyAndAllowANewConnect() {
        QFETCH(Fault, fault);
        QFETCH(bool, connects);
        QFETCH(QString, logged);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(logged));
        DeviceScript script = camera("Test camera");
        script.fault = fault;
        script.faultAfterFrames = 5;
        TestCamera::setDevices({script});
        driverNames();
        const HWND window =
            capCreateCaptureWindowA("", WS_CHILD | WS_VISIBLE, 0, 0, 160, 120, m_parent.get(), 0);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(send(window, WM_CAP_DRIVER_CONNECT, 0), LRESULT(connects ? 1 : 0));
        // The connect waits at most 5 s for a first frame; the margin is for a loaded machine.
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        send(window, WM_CAP_SET_PREVIEW, 1);
        // A stream that breaks is released: no status, no frame to save.
        QTRY_COMPARE(imageSize(window), QSize());
        CaptureView* widget = m_backend->view(window);
        QVERIFY(widget->shownFrame().isNull());
        QTemporaryDir dir;
        saveDib(window, dir.filePath("x.bmp"));
        QVERIFY(!QFile::exists(dir.filePath("x.bmp")));

        TestCamera::setDevices({camera("Test camera")});
        driverNames();
        QCOMPARE(send(window, WM_CAP_DRIVER_CONNECT, 0), LRESULT(1));
    }

    void sourceDialogChangesThePictureLiveAndPicksAMode() {
        DeviceScript script = camera("Test camera");
        script.sizes = {QSize(640, 480), QSize(1280, 720)};
        TestCamera::setDevices({script});
        driverNames();
        const HWND window =
            capCreateCaptureWindowA("", WS_CHILD | WS_VISIBLE, 0, 0, 320, 240, m_parent.get(), 0);
        QCOMPARE(send(window, WM_CAP_DRIVER_CONNECT, 0), LRESULT(1));
        send(window, WM_CAP_SET_PREVIEWRATE, 33);
        send(window, WM_CAP_SET_PREVIEW, 1);
        CaptureView* widget = m_backend->view(window);
        auto shown = [widget] { return widget->grab().toImage().pixelColor(10, 10); };
        QTRY_VERIFY(nearColour(shown(), Qt::red));

        // The picture follows the settings while the dialog is open, the defaults bring it back,
        // and a new mode chosen there reconnects once it closes.
        bool followed = false;
        bool restored = false;
        {
            ModalAnswerer user([&](QWidget* modal) {
                auto* dialog = qobject_cast<SourceDialog*>(modal);
                if (dialog == nullptr) {
                    modal->close();
                    return;
                }
                auto* brightness = dialog->findChild<ControlSlider*>("BRIGHTNESS");
                brightness->slider()->setValue(brightness->slider()->maximum());
                followed = QTest::qWaitFor([&] { return shown().green() > 128; });
                dialog->findChild<QPushButton*>("defaultsButton")->click();
                restored = QTest::qWaitFor([&] { return nearColour(shown(), Qt::red); });
                auto* modes = dialog->findChild<QComboBox*>("modeBox");
                modes->setCurrentIndex(modes->findText("1280 × 720", Qt::MatchStartsWith));
                dialog->findChild<QPushButton*>("closeButton")->click();
            });
            send(window, WM_CAP_DLG_VIDEOSOURCE);
        }
        QVERIFY(followed);
        QVERIFY(restored);
        QCOMPARE(imageSize(window), QSize(1280, 720));

        {
            ModalAnswerer cancel([](QWidget* modal) { modal->close(); });
            QCOMPARE(send(window, WM_CAP_DLG_VIDEOFORMAT), LRESULT(0));
        }
        QCOMPARE(imageSize(window), QSize(1280, 720));
        ModalAnswerer choose([](QWidget* modal) {
            auto* dialog = qobject_cast<FormatDialog*>(modal);
            if (dialog == nullptr) {
                modal->close();
                return;
            }
            auto* list = dialog->findChild<QListWidget*>("modeList");
            list->setCurrentItem(list->findItems("640 × 480", Qt::MatchStartsWith).first());
            dialog->accept();
        });
        QCOMPARE(send(window, WM_CAP_DLG_VIDEOFORMAT), LRESULT(1));
        QCOMPARE(imageSize(window), QSize(640, 480));
    }

    void unpluggedCameraStopsThePreview() {
        const HWND window =
            capCreateCaptureWindowA("", WS_CHILD | WS_VISIBLE, 0, 0, 160, 120, m_parent.get(), 0);
        driverNames();
        QCOMPARE(send(window, WM_CAP_DRIVER_CONNECT, 0), LRESULT(1));
        send(window, WM_CAP_SET_PREVIEW, 1);
        TestCamera::unplug(0);
        QTRY_COMPARE(imageSize(window), QSize());
        QCOMPARE(driverNames(), QStringList());
        QCOMPARE(send(window, WM_CAP_DRIVER_CONNECT, 0), LRESULT(0));
    }

    // A camera that lends its frames from a pool of two goes on sending while the preview runs,
    // at the camera's rate or slower, with the frame callback set and pictures saved meanwhile:
    // the program holds no more than one of its frames between two ticks of the preview.
    void aCameraWithAPoolOfTwoKeepsSending_data() {
        QTest::addColumn<int>("previewRate");
        QTest::newRow("preview at the camera's rate") << 33;
        QTest::newRow("preview at half the camera's rate") << 66;
    }
    void aCameraWithAPoolOfTwoKeepsSending() {
        QFETCH(int, previewRate);
        DeviceScript pooled = camera("Test camera");
        pooled.picture = testcam::Picture::Moving;
        pooled.buffers = 2;
        TestCamera::setDevices({pooled});
        const HWND window =
            capCreateCaptureWindowA("", WS_CHILD | WS_VISIBLE, 0, 0, 320, 240, m_parent.get(), 0);
        driverNames();
        QCOMPARE(send(window, WM_CAP_DRIVER_CONNECT, 0), LRESULT(1));
        send(window, WM_CAP_SET_PREVIEWRATE, WPARAM(previewRate));
        QCOMPARE(send(window, WM_CAP_SET_PREVIEW, 1), LRESULT(1));
        send(window, WM_CAP_SET_CALLBACK_FRAME, 0, reinterpret_cast<LPARAM>(&countFrame));
        QTemporaryDir dir;
        for (int round = 0; round < 3; ++round) {
            const DWORD arrived = framesArrived(window);
            const DWORD seen = framesSeen;
            // A second at 30 frames a second; a camera held up by the program sends none.
            QTRY_VERIFY2(framesArrived(window) >= arrived + 10 && framesSeen >= seen + 5,
                         qPrintable(QStringLiteral("round %1: %2 frames arrived, %3 seen")
                                        .arg(round)
                                        .arg(framesArrived(window) - arrived)
                                        .arg(framesSeen - seen)));
            saveDib(window, dir.filePath(QStringLiteral("picture%1.bmp").arg(round)));
            QVERIFY(QFileInfo(dir.filePath(QStringLiteral("picture%1.bmp").arg(round))).size() >
                    640 * 480 * 3);
        }
        DestroyWindow(window);
    }

    // A picture taken is saved under two names by one handler: both files hold the same frame,
    // even when a newer one arrives between the saves. A save after the program has been back
    // in its event loop takes the newest frame again.
    void savesInOneHandlerAreOnePicture() {
        DeviceScript moving = camera("Test camera");
        moving.picture = testcam::Picture::Moving;
        TestCamera::setDevices({moving});
        const HWND window =
            capCreateCaptureWindowA("", WS_CHILD | WS_VISIBLE, 0, 0, 320, 240, m_parent.get(), 0);
        driverNames();
        QCOMPARE(send(window, WM_CAP_DRIVER_CONNECT, 0), LRESULT(1));
        QTemporaryDir dir;
        const auto bytesOf = [&dir](const char* name) {
            QFile file(dir.filePath(QString::fromLatin1(name)));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        saveDib(window, dir.filePath("latest.bmp"));
        const DWORD arrived = framesArrived(window);
        // Waits for a newer frame without letting the event loop run.
        const QDeadlineTimer deadline(5000);
        while (framesArrived(window) <= arrived + 1 && !deadline.hasExpired()) {
            QThread::msleep(5);
        }
        QCOMPARE_GT(framesArrived(window), arrived + 1);
        saveDib(window, dir.filePath("ring.bmp"));
        QVERIFY(!bytesOf("latest.bmp").isEmpty());
        QCOMPARE(bytesOf("ring.bmp"), bytesOf("latest.bmp"));

        const DWORD later = framesArrived(window);
        QTRY_VERIFY(framesArrived(window) > later + 1);
        saveDib(window, dir.filePath("next.bmp"));
        QVERIFY(!bytesOf("next.bmp").isEmpty());
        QCOMPARE_NE(bytesOf("next.bmp"), bytesOf("latest.bmp"));
        DestroyWindow(window);
    }

    void saveWritesNothingWhereItCannot() {
        const HWND window =
            capCreateCaptureWindowA("", WS_CHILD | WS_VISIBLE, 0, 0, 160, 120, m_parent.get(), 0);
        QTemporaryDir dir;
        saveDib(window, dir.filePath("unconnected.bmp")); // not connected
        driverNames();
        QCOMPARE(send(window, WM_CAP_DRIVER_CONNECT, 0), LRESULT(1));
        saveDib(window, dir.filePath("missing/frame.bmp")); // no such folder
        saveDib(window, QString());                         // empty name
        QVERIFY(QDir(dir.path()).isEmpty());
    }

    void windowsGoWithTheirParent() {
        const HWND window =
            capCreateCaptureWindowA("", WS_CHILD | WS_VISIBLE, 0, 0, 160, 120, m_parent.get(), 0);
        const HWND other =
            capCreateCaptureWindowA("", WS_CHILD | WS_VISIBLE, 0, 0, 160, 120, m_parent.get(), 0);
        QVERIFY(DestroyWindow(other));
        QVERIFY(!IsWindow(other));
        QCOMPARE(send(other, WM_CAP_DRIVER_CONNECT, 0), LRESULT(0));
        QVERIFY(IsWindow(window));
        m_parent.reset();
        QVERIFY(!IsWindow(window));
        QVERIFY(!IsWindow(HWND{987654}));
    }

    // Last: it takes an element out of this process's registry.
    void aMissingElementIsNamed() {
        GstRegistry* registry = gst_registry_get();
        GstPluginFeature* sink = gst_registry_lookup_feature(registry, "fakesink");
        QVERIFY(sink != nullptr);
        gst_registry_remove_feature(registry, sink);
        gst_object_unref(sink);
        driverNames();
        const HWND window =
            capCreateCaptureWindowA("", WS_CHILD | WS_VISIBLE, 0, 0, 160, 120, m_parent.get(), 0);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^GStreamer has no element "
                                                              "\"fakesink\": the plugin"));
        QCOMPARE(send(window, WM_CAP_DRIVER_CONNECT, 0), LRESULT(0));
    }

private:
    std::unique_ptr<GstCaptureBackend> m_backend;
    std::unique_ptr<QWidget> m_parent;
};

VISTREL_TEST_CLASS(TestCaptureBackend, "capture_gstreamer");
#include "tst_capturebackend.moc"
