#include "capture/gstreamer/CaptureWindow.h"

#include "capture/gstreamer/DibWriter.h"
#include "capture/settings/FormatDialog.h"
#include "capture/settings/SourceDialog.h"
#include "framework/AtomicFile.h"

#include <gst/video/colorbalance.h>
#include <gst/video/video-info.h>

#include <QPainter>

namespace {

using namespace std::chrono_literals;

// How long a connect may wait for the camera's first frame, and a save for a frame.
constexpr auto ConnectBound = 2500ms;
constexpr auto SaveBound = 2000ms;

bool hasColourBalance(GstElement* element) {
    if (element == nullptr) {
        return false;
    }
    if (GST_IS_COLOR_BALANCE(element)) {
        return true;
    }
    if (GST_IS_BIN(element)) {
        GstElement* found = gst_bin_get_by_interface(GST_BIN(element), GST_TYPE_COLOR_BALANCE);
        if (found != nullptr) {
            gst_object_unref(found);
            return true;
        }
    }
    return false;
}

} // namespace

CaptureWindow::CaptureWindow(HWND handle, QWidget* parent) : QWidget(parent), handle(handle) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    previewTimer.setInterval(66);
    connect(&previewTimer, &QTimer::timeout, this, &CaptureWindow::previewTick);
}

CaptureWindow::~CaptureWindow() {
    disconnectDevice();
}

bool CaptureWindow::connectDevice(GstDevice* newDevice, const CaptureMode& mode) {
    disconnectDevice();
    device = GST_DEVICE(gst_object_ref(newDevice));
    GstCaps* caps = gst_device_get_caps(device);
    deviceModes = caps != nullptr ? CaptureMode::fromCaps(caps) : QList<CaptureMode>{};
    if (caps != nullptr) {
        gst_caps_unref(caps);
    }
    const CaptureMode chosen =
        mode.isValid() || deviceModes.isEmpty() ? mode : CaptureMode::chooseDefault(deviceModes);

    const unsigned current = ++generation;
    pipeline = std::make_unique<CapturePipeline>(device, chosen, this,
                                                 [this, current] { onPipelineFailed(current); });
    if (!pipeline->start(ConnectBound)) {
        disconnectDevice();
        return false;
    }
    if (previewOn) {
        previewTimer.start();
    }
    return true;
}

void CaptureWindow::disconnectDevice() {
    previewTimer.stop();
    clearShown();
    dibBytes = QByteArray();
    dibSequence = 0;
    pipeline.reset();
    if (device != nullptr) {
        gst_object_unref(device);
        device = nullptr;
    }
    update();
}

void CaptureWindow::onPipelineFailed(unsigned failedGeneration) {
    // The camera went away or broke: stop and release it now, keep the device for a new connect.
    if (failedGeneration != generation || pipeline == nullptr) {
        return;
    }
    previewTimer.stop();
    clearShown();
    dibBytes = QByteArray();
    dibSequence = 0;
    pipeline.reset();
    update();
}

bool CaptureWindow::setPreview(bool on) {
    previewOn = on;
    if (!on) {
        previewTimer.stop();
        return true;
    }
    if (pipeline == nullptr) {
        return false;
    }
    previewTimer.start();
    return true;
}

void CaptureWindow::setPreviewRate(int milliseconds) {
    previewTimer.setInterval(std::max(1, milliseconds));
}

void CaptureWindow::previewTick() {
    if (pipeline == nullptr) {
        return;
    }
    std::uint64_t sequence = 0;
    GstSample* sample = pipeline->newest(&sequence);
    if (sample == nullptr || sequence == shownSequence) {
        if (sample != nullptr) {
            gst_sample_unref(sample);
        }
        return;
    }
    showSample(sample);
    shownSequence = sequence;
    update();
    if (frameCallback != nullptr && shownSample != nullptr) {
        VIDEOHDR header{};
        header.lpData = shownMap.data;
        header.dwBufferLength = static_cast<DWORD>(shownMap.size);
        header.dwBytesUsed = static_cast<DWORD>(shownMap.size);
        frameCallback(handle, &header);
    }
}

void CaptureWindow::showSample(GstSample* sample) {
    clearShown();
    GstVideoInfo info;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (buffer == nullptr || !gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) ||
        !gst_buffer_map(buffer, &shownMap, GST_MAP_READ)) {
        gst_sample_unref(sample);
        return;
    }
    shownSample = sample;
    // The frame is shown straight from the camera's buffer: no copy.
    shownImage = QImage(shownMap.data + GST_VIDEO_INFO_PLANE_OFFSET(&info, 0),
                        GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info),
                        GST_VIDEO_INFO_PLANE_STRIDE(&info, 0), QImage::Format_RGB32);
}

void CaptureWindow::clearShown() {
    shownImage = QImage();
    if (shownSample != nullptr) {
        gst_buffer_unmap(gst_sample_get_buffer(shownSample), &shownMap);
        gst_sample_unref(shownSample);
        shownSample = nullptr;
    }
    shownSequence = 0;
}

void CaptureWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    if (shownImage.isNull()) {
        return;
    }
    // Larger frames are scaled down to fit, aspect kept; smaller ones are never scaled up. The
    // live picture is scaled without filtering: at up to 30 frames a second the filter would cost
    // as much as the camera's own colour conversion, and motion hides the difference.
    QSize target = shownImage.size();
    if (target.width() > width() || target.height() > height()) {
        target.scale(size(), Qt::KeepAspectRatio);
    }
    painter.drawImage(QRect(QPoint(0, 0), target), shownImage);
}

bool CaptureWindow::status(CAPSTATUS& status) const {
    if (pipeline == nullptr) {
        return false;
    }
    const QSize size = pipeline->frameSize();
    status.uiImageWidth = static_cast<UINT>(size.width());
    status.uiImageHeight = static_cast<UINT>(size.height());
    status.fLiveWindow = previewOn ? 1 : 0;
    status.dwCurrentVideoFrame = static_cast<DWORD>(pipeline->frameCount());
    return true;
}

bool CaptureWindow::driverCaps(CAPDRIVERCAPS& caps) const {
    if (pipeline == nullptr) {
        return false;
    }
    caps.fHasOverlay = 0;
    caps.fHasDlgVideoSource =
        hasColourBalance(pipeline->source()) || !v4l2Node().isEmpty() || deviceModes.size() > 1;
    caps.fHasDlgVideoFormat = deviceModes.size() > 1;
    caps.fHasDlgVideoDisplay = 0;
    caps.fCaptureInitialized = 1;
    return true;
}

void CaptureWindow::saveDib(const char* name) {
    if (pipeline == nullptr || name == nullptr || *name == 0 ||
        !pipeline->waitForFrame(SaveBound)) {
        return;
    }
    std::uint64_t sequence = 0;
    GstSample* sample = pipeline->newest(&sequence);
    if (sample == nullptr) {
        return;
    }
    // A picture is saved twice in a row, usually from the same frame: encode it once.
    if (sequence != dibSequence) {
        dibBytes = encodeDib(sample);
        dibSequence = dibBytes.isEmpty() ? 0 : sequence;
    }
    gst_sample_unref(sample);
    if (!dibBytes.isEmpty()) {
        AtomicFile::Write(QString::fromLocal8Bit(name), dibBytes.constData(), dibBytes.size());
    }
}

QByteArray CaptureWindow::encodeDib(GstSample* sample) {
    GstVideoInfo info;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (buffer == nullptr || !gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) ||
        !gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        return {};
    }
    QByteArray bytes = DibWriter::encode(map.data + GST_VIDEO_INFO_PLANE_OFFSET(&info, 0),
                                         GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info),
                                         GST_VIDEO_INFO_PLANE_STRIDE(&info, 0));
    gst_buffer_unmap(buffer, &map);
    return bytes;
}

QString CaptureWindow::deviceName() const {
    if (device == nullptr) {
        return {};
    }
    gchar* text = gst_device_get_display_name(device);
    QString name = QString::fromUtf8(text);
    g_free(text);
    return name;
}

QString CaptureWindow::v4l2Node() const {
    GstElement* source = pipeline != nullptr ? pipeline->source() : nullptr;
    if (source == nullptr ||
        g_object_class_find_property(G_OBJECT_GET_CLASS(source), "device") == nullptr) {
        return {};
    }
    GstElementFactory* factory = gst_element_get_factory(source);
    if (factory == nullptr || g_strcmp0(GST_OBJECT_NAME(factory), "v4l2src") != 0) {
        return {};
    }
    gchar* node = nullptr;
    g_object_get(source, "device", &node, nullptr);
    QString result = QString::fromUtf8(node);
    g_free(node);
    return result;
}

void CaptureWindow::reconnect(const CaptureMode& mode) {
    GstDevice* same = GST_DEVICE(gst_object_ref(device));
    connectDevice(same, mode);
    gst_object_unref(same);
}

void CaptureWindow::sourceDialog() {
    if (pipeline == nullptr) {
        return;
    }
    const CaptureMode current = pipeline->mode();
    SourceDialog dialog(deviceName(), pipeline->source(), v4l2Node(), deviceModes, current, this);
    dialog.exec();
    if (pipeline != nullptr && !(dialog.chosenMode() == current)) {
        reconnect(dialog.chosenMode());
    }
}

bool CaptureWindow::formatDialog() {
    if (pipeline == nullptr) {
        return false;
    }
    FormatDialog dialog(deviceName(), deviceModes, pipeline->mode(), this);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    if (device != nullptr) {
        reconnect(dialog.chosenMode());
    }
    return true;
}
