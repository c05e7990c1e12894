#include "capture/gstreamer/CaptureWindow.h"

#include "capture/gstreamer/DibWriter.h"
#include "capture/gstreamer/FrameFormat.h"
#include "capture/settings/FormatDialog.h"
#include "capture/settings/SourceDialog.h"
#include "io/AtomicFile.h"

#include <QPainter>
#include <QRegion>
#include <utility>

namespace {

using namespace std::chrono_literals;

// How long a connect may wait for the camera's first frame, and a save for a frame. A webcam
// often takes one to three seconds for its first frame while its exposure settles, more at a
// high resolution or behind a hub; a camera that has sent none by then is reported as failed.
constexpr auto ConnectBound = 5000ms;
constexpr auto SaveBound = 2000ms;
// The oldest frame a save takes: a camera that has stalled still holds its last frame, which
// must not be saved as a new picture. Together with the wait it allows cameras down to a frame
// every four seconds.
constexpr auto OldestSavedFrame = 2000ms;

QList<CaptureMode> modesOf(GstDevice* device) {
    const GstRef<GstCaps> caps = GstRef<GstCaps>::adopt(gst_device_get_caps(device));
    return caps ? CaptureMode::fromCaps(caps.get()) : QList<CaptureMode>{};
}

} // namespace

CaptureWindow::CaptureWindow(HWND handle, QWidget* parent) : QWidget(parent), m_handle(handle) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_previewTimer.setInterval(66);
    connect(&m_previewTimer, &QTimer::timeout, this, &CaptureWindow::previewTick);
}

CaptureWindow::~CaptureWindow() {
    disconnectDevice();
}

bool CaptureWindow::connectDevice(const GstRef<GstDevice>& device, const CaptureMode& mode) {
    const GstRef<GstDevice> connecting = device; // `device` may be our own, released next
    disconnectDevice();
    m_device = connecting;
    m_modes = modesOf(m_device.get());
    const CaptureMode chosen =
        mode.isValid() || m_modes.isEmpty() ? mode : CaptureMode::chooseDefault(m_modes);

    const unsigned current = ++m_generation;
    m_pipeline = std::make_unique<CapturePipeline>(m_device.get(), chosen, this,
                                                   [this, current] { onPipelineFailed(current); });
    // Set before the start, so that the first frame arrives as a picture ready to show, also
    // for a preview started right after the connect.
    m_pipeline->preview().onFirstPicture(this, [this] { previewTick(); });
    m_pipeline->preview().setTarget(followShownArea().size(), m_previewTimer.intervalAsDuration(),
                                    m_previewOn, devicePixelRatioF());
    if (!m_pipeline->start(ConnectBound)) {
        disconnectDevice();
        return false;
    }
    if (m_previewOn) {
        startPreview();
    }
    return true;
}

void CaptureWindow::disconnectDevice() {
    release();
    m_device.reset();
}

// The one teardown: the preview stops and the pipeline, its frames and the saved frame go. The
// device stays, for a connect in another mode.
void CaptureWindow::release() {
    m_previewTimer.stop();
    m_shown = QImage();
    m_shownFrameSize = QSize();
    m_shownSequence = 0;
    m_callbackDue = false;
    releaseCallbackFrame();
    m_shownSample.reset();
    m_dibBytes = QByteArray();
    m_dibSequence = 0;
    m_pipeline.reset();
    update();
}

void CaptureWindow::onPipelineFailed(unsigned failedGeneration) {
    // The camera went away or broke: stop and release it now (the pipeline has logged why).
    if (failedGeneration == m_generation && m_pipeline != nullptr) {
        release();
    }
}

bool CaptureWindow::setPreview(bool on) {
    m_previewOn = on;
    updatePreviewTarget();
    if (!on) {
        m_previewTimer.stop();
        return true;
    }
    if (m_pipeline == nullptr) {
        return false;
    }
    startPreview();
    return true;
}

void CaptureWindow::startPreview() {
    m_previewTimer.start();
    std::uint64_t sequence = 0;
    const GstRef<GstSample> newest = m_pipeline->newest(&sequence);
    m_pipeline->preview().convertNow(newest, sequence);
    m_callbackDue = showNewestPicture();
    // The newest frame is shown at once, in the window's next paint, not a preview interval
    // later; the pipeline has usually made its picture already. Its frame callback comes at the
    // next turn of the event loop, after the message that started the preview has been handled,
    // so that a callback set right after that message gets this frame too.
    QMetaObject::invokeMethod(this, &CaptureWindow::previewTick, Qt::QueuedConnection);
}

void CaptureWindow::setPreviewRate(int milliseconds) {
    m_previewTimer.setInterval(std::max(1, milliseconds));
    updatePreviewTarget();
}

// The pipeline converts frames for the preview only while it runs, at its rate and at the size
// of the part of the window that shows.
void CaptureWindow::updatePreviewTarget() {
    const QRect area = followShownArea();
    if (m_pipeline != nullptr) {
        m_pipeline->preview().setTarget(m_previewOn ? area.size() : QSize(),
                                        m_previewTimer.intervalAsDuration(), true,
                                        devicePixelRatioF());
    }
}

// Only the part of the window that shows belongs to it: the rest, which may lie over the frame
// of the box it sits in, is masked off and what lies beneath it stays.
QRect CaptureWindow::followShownArea() {
    const QRect area = shownArea();
    const QRegion shown = area == rect() ? QRegion() : QRegion(area);
    if (mask() != shown) {
        if (shown.isEmpty()) {
            clearMask();
        } else {
            setMask(shown);
        }
    }
    return area;
}

// The window's rectangle, cut by the contents of each widget it sits in. The capture control
// that holds the window grows to the camera's image after a start, past the box it sits in;
// that box then keeps on its far sides the control's margin on its near sides, so that a window
// made at the control's grown size shows its picture as the first one did: whole, inside the
// box and clear of its frame. A window cut away entirely keeps its own rectangle.
QRect CaptureWindow::shownArea() const {
    QRect area = rect();
    QPoint offset; // where this window lies in the widget looked at
    for (const QWidget* child = this; !child->isWindow(); child = child->parentWidget()) {
        const QWidget* parent = child->parentWidget();
        offset += child->pos();
        QRect box = parent->contentsRect();
        if (child == parentWidget() && !box.contains(child->geometry())) {
            const QPoint margin = child->pos() - box.topLeft();
            box.adjust(0, 0, -std::max(0, margin.x()), -std::max(0, margin.y()));
        }
        area &= box.translated(-offset);
    }
    return area.isEmpty() ? rect() : area;
}

void CaptureWindow::resizeEvent(QResizeEvent*) {
    updatePreviewTarget();
}

void CaptureWindow::previewTick() {
    if (m_pipeline == nullptr || !m_previewTimer.isActive()) {
        return;
    }
    // A hidden window is resized without a resize event: its size is checked here too.
    updatePreviewTarget();
    // The frame shown when the preview started goes to the callback at the first tick, unless a
    // newer one is shown by then; no frame goes to it twice.
    const bool shown = showNewestPicture();
    if (std::exchange(m_callbackDue, false) || shown) {
        callBack();
    }
}

bool CaptureWindow::showNewestPicture() {
    PreviewConversion::Picture picture = m_pipeline->preview().newest();
    if (picture.image.isNull() || picture.sequence == m_shownSequence) {
        return false;
    }
    m_shown = std::move(picture.image);
    m_shownFrameSize = picture.frameSize;
    m_shownSequence = picture.sequence;
    m_shownSample = std::move(picture.sample);
    update();
    return true;
}

// The frame callback gets the shown frame's own bytes, as the camera delivered them; they stay
// mapped, and alive, until the next tick.
void CaptureWindow::callBack() {
    releaseCallbackFrame();
    if (m_frameCallback == nullptr || !m_shownSample ||
        !gst_buffer_map(gst_sample_get_buffer(m_shownSample.get()), &m_callbackMap, GST_MAP_READ)) {
        return;
    }
    m_callbackSample = m_shownSample;
    VIDEOHDR header{};
    header.lpData = static_cast<LPBYTE>(m_callbackMap.data);
    header.dwBufferLength = static_cast<DWORD>(m_callbackMap.size);
    header.dwBytesUsed = header.dwBufferLength;
    m_frameCallback(m_handle, &header);
}

void CaptureWindow::releaseCallbackFrame() {
    if (m_callbackSample) {
        gst_buffer_unmap(gst_sample_get_buffer(m_callbackSample.get()), &m_callbackMap);
        m_callbackSample.reset();
    }
}

void CaptureWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_shown.isNull()) {
        painter.fillRect(rect(), palette().window());
        return;
    }
    const QRect area = shownArea();
    // The picture was made at the size it is shown, in the display's pixels, and is drawn one to
    // one; after a resize, or a move to a display of another scale, it is scaled once more,
    // without filtering, until the next frame comes at the new size.
    const qreal ratio = devicePixelRatioF();
    QRectF picture(area.topLeft(), PreviewConversion::shownSize(m_shownFrameSize, area.size()));
    if (m_shown.size() == PreviewConversion::pictureSize(m_shownFrameSize, area.size(), ratio)) {
        picture.setSize(QSizeF(m_shown.size()) / ratio);
    }
    // The picture is opaque: only the window's background beside it is filled, so that a frame
    // is written to the screen once, not twice. A display pixel that the picture covers only in
    // part is filled too.
    const QRect covered(area.topLeft(), QSize(int(picture.width()), int(picture.height())));
    for (const QRect& beside : QRegion(rect()).subtracted(covered)) {
        painter.fillRect(beside, palette().window());
    }
    painter.drawImage(picture, m_shown);
}

bool CaptureWindow::status(CAPSTATUS& status) const {
    if (m_pipeline == nullptr) {
        return false;
    }
    const QSize size = m_pipeline->frameSize();
    status.uiImageWidth = static_cast<UINT>(size.width());
    status.uiImageHeight = static_cast<UINT>(size.height());
    status.fLiveWindow = m_previewOn ? 1 : 0;
    status.dwCurrentVideoFrame = static_cast<DWORD>(m_pipeline->frameCount());
    return true;
}

bool CaptureWindow::driverCaps(CAPDRIVERCAPS& caps) const {
    if (m_pipeline == nullptr) {
        return false;
    }
    caps.fHasOverlay = 0;
    caps.fHasDlgVideoSource = SourceDialog::hasContent(m_pipeline->source(), v4l2Node(), m_modes);
    caps.fHasDlgVideoFormat = m_modes.size() > 1;
    caps.fHasDlgVideoDisplay = 0;
    caps.fCaptureInitialized = 1;
    return true;
}

LRESULT CaptureWindow::saveDib(const char* name) {
    if (m_pipeline == nullptr || name == nullptr || *name == 0 ||
        !m_pipeline->waitForRecentFrame(OldestSavedFrame, SaveBound)) {
        return 0;
    }
    std::uint64_t sequence = 0;
    const GstRef<GstSample> sample = m_pipeline->newest(&sequence);
    if (!sample) {
        return 0;
    }
    // A picture is saved twice in a row, usually from the same frame: encode it once.
    if (sequence != m_dibSequence) {
        m_dibBytes = DibWriter::encode(m_saveConverter.convert(sample.get()));
        m_dibSequence = m_dibBytes.isEmpty() ? 0 : sequence;
    }
    if (m_dibBytes.isEmpty()) {
        return 0;
    }
    // The snapshot files are the program's own: whatever is at the name is replaced, and a link
    // planted there is never followed.
    const int error = AtomicFile::write(QString::fromLocal8Bit(name), m_dibBytes.constData(),
                                        m_dibBytes.size(), AtomicFile::Existing::Replace);
    return error == 0 ? 1 : -LRESULT(error);
}

QString CaptureWindow::deviceName() const {
    if (!m_device) {
        return {};
    }
    gchar* text = gst_device_get_display_name(m_device.get());
    QString name = QString::fromUtf8(text);
    g_free(text);
    return name;
}

QString CaptureWindow::v4l2Node() const {
    GstElement* source = m_pipeline != nullptr ? m_pipeline->source() : nullptr;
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

bool CaptureWindow::reconnect(const CaptureMode& mode, const CaptureMode& previous) {
    const GstRef<GstDevice> device = m_device; // a failed connect lets go of the device
    if (connectDevice(device, mode)) {
        return true;
    }
    // The camera refused the new mode: the picture it gave before is better than none.
    connectDevice(device, previous);
    return false;
}

bool CaptureWindow::sourceDialog() {
    if (m_pipeline == nullptr) {
        return true;
    }
    const CaptureMode current = m_pipeline->mode();
    SourceDialog dialog(deviceName(), m_pipeline->source(), v4l2Node(), m_modes, current, this);
    dialog.exec();
    if (m_pipeline != nullptr && !(dialog.chosenMode() == current)) {
        return reconnect(dialog.chosenMode(), current);
    }
    return true;
}

bool CaptureWindow::formatDialog() {
    if (m_pipeline == nullptr) {
        return false;
    }
    const CaptureMode current = m_pipeline->mode();
    FormatDialog dialog(deviceName(), m_modes, current, this);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    if (m_device) {
        reconnect(dialog.chosenMode(), current);
    }
    return true;
}
