#include "capture/gstreamer/CaptureSession.h"

#include "capture/gstreamer/CaptureView.h"
#include "capture/settings/FormatDialog.h"
#include "capture/settings/SourceDialog.h"
#include "io/AtomicFile.h"

#include <algorithm>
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

// The user waits for a picture taken, and converting a raw 3840x2160 frame takes about 15 ms
// in one thread: a saved frame is converted in as many threads as the machine has processors,
// up to four, beyond which memory, not the processors, holds the conversion back.
unsigned saveThreads() {
    return std::clamp(g_get_num_processors(), 1U, 4U);
}

QList<CaptureMode> modesOf(GstDevice* device) {
    const GstRef<GstCaps> caps = GstRef<GstCaps>::adopt(gst_device_get_caps(device));
    return caps ? CaptureMode::fromCaps(caps.get()) : QList<CaptureMode>{};
}

} // namespace

CaptureSession::CaptureSession(HWND handle, CaptureView* view)
    : m_handle(handle), m_view(view), m_saveConverter(saveThreads()) {
    m_previewTimer.setInterval(66);
    connect(&m_previewTimer, &QTimer::timeout, this, &CaptureSession::previewTick);
    connect(view, &CaptureView::resized, this, &CaptureSession::updatePreviewTarget);
    // A capture window destroyed with the widget it sits in lets go of its camera at once. A
    // widget says it is destroyed once its own part is gone, while pointers to it still point
    // at it: the view is forgotten first.
    connect(view, &QObject::destroyed, this, [this] {
        m_view.clear();
        disconnectDevice();
    });
}

CaptureSession::~CaptureSession() {
    disconnectDevice();
}

bool CaptureSession::connectDevice(const GstRef<GstDevice>& device, const CaptureMode& mode) {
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
    m_pipeline->preview().setTarget(m_view ? m_view->followShownArea().size() : QSize(),
                                    m_previewTimer.intervalAsDuration(), m_previewOn,
                                    m_view ? m_view->devicePixelRatioF() : 1);
    if (!m_pipeline->start(ConnectBound)) {
        disconnectDevice();
        return false;
    }
    if (m_previewOn) {
        startPreview();
    }
    return true;
}

void CaptureSession::disconnectDevice() {
    release();
    m_device.reset();
}

// The one teardown: the preview stops and the pipeline, its frames and the saved frame go. The
// device stays, for a connect in another mode.
void CaptureSession::release() {
    m_previewTimer.stop();
    // The frames go back to the camera before its pipeline stops.
    if (m_view) {
        m_view->clear();
    }
    m_shownSequence = 0;
    m_calledBackSequence = 0;
    m_callbackDue = false;
    m_dibBytes = QByteArray();
    m_dibSequence = 0;
    m_saveCanvas = QImage();
    m_pipeline.reset();
}

void CaptureSession::onPipelineFailed(unsigned failedGeneration) {
    // The camera went away or broke: stop and release it now (the pipeline has logged why).
    if (failedGeneration != m_generation || m_pipeline == nullptr) {
        return;
    }
    const QString camera = deviceName();
    release();
    emit cameraStopped(camera);
}

bool CaptureSession::setPreview(bool on) {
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

void CaptureSession::startPreview() {
    m_previewTimer.start();
    std::uint64_t sequence = 0;
    const GstRef<GstSample> newest = m_pipeline->newest(&sequence);
    m_pipeline->preview().convertNow(newest, sequence);
    m_callbackDue = showNewestPicture();
    // The newest frame is shown at once, in the window's next paint, not a preview interval
    // later; the pipeline has usually made its picture already. The frame callback follows at
    // the next turn of the event loop, after the message that started the preview has been
    // handled, so that a callback set right after that message gets a frame at once too.
    QMetaObject::invokeMethod(this, &CaptureSession::previewTick, Qt::QueuedConnection);
}

void CaptureSession::setPreviewRate(int milliseconds) {
    m_previewTimer.setInterval(std::max(1, milliseconds));
    updatePreviewTarget();
}

void CaptureSession::setFrameCallback(CAPVIDEOCALLBACK callback) {
    m_frameCallback = callback;
}

// The pipeline converts frames for the preview only while it runs, at its rate and at the size
// of the part of the window that shows.
void CaptureSession::updatePreviewTarget() {
    if (m_pipeline == nullptr || !m_view) {
        return;
    }
    const QRect area = m_view->followShownArea();
    m_pipeline->preview().setTarget(m_previewOn ? area.size() : QSize(),
                                    m_previewTimer.intervalAsDuration(), true,
                                    m_view->devicePixelRatioF());
}

void CaptureSession::previewTick() {
    if (m_pipeline == nullptr || !m_previewTimer.isActive()) {
        return;
    }
    // A hidden window is resized without a resize event: its size is checked here too.
    updatePreviewTarget();
    // The picture shown when the preview started is followed by a callback at the first tick, as
    // each new picture is.
    const bool shown = showNewestPicture();
    if (std::exchange(m_callbackDue, false) || shown) {
        callBack();
    }
}

bool CaptureSession::showNewestPicture() {
    PreviewConversion::Picture picture = m_pipeline->preview().newest();
    if (picture.image.isNull() || picture.sequence == m_shownSequence || !m_view) {
        return false;
    }
    m_view->showPicture(std::move(picture.image), picture.frameSize);
    m_shownSequence = picture.sequence;
    return true;
}

// At a tick that shows a new picture the frame callback gets the camera's own bytes of its newest
// frame, for as long as it runs; no frame goes to it twice. The preview keeps no frame of its
// own for it: a frame held from one tick to the next is a buffer the camera cannot fill, and a
// camera that lends its frames from a pool of two would send only every other frame.
void CaptureSession::callBack() {
    std::uint64_t sequence = 0;
    const GstRef<GstSample> newest = m_pipeline->newest(&sequence);
    if (m_frameCallback == nullptr || !newest || sequence == m_calledBackSequence) {
        return;
    }
    GstBuffer* buffer = gst_sample_get_buffer(newest.get());
    GstMapInfo map{};
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        return;
    }
    m_calledBackSequence = sequence;
    VIDEOHDR header{};
    header.lpData = static_cast<LPBYTE>(map.data);
    header.dwBufferLength = static_cast<DWORD>(map.size);
    header.dwBytesUsed = header.dwBufferLength;
    m_frameCallback(m_handle, &header);
    gst_buffer_unmap(buffer, &map);
}

bool CaptureSession::status(CAPSTATUS& status) const {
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

bool CaptureSession::driverCaps(CAPDRIVERCAPS& caps) const {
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

LRESULT CaptureSession::saveDib(const char* name) {
    if (m_pipeline == nullptr || name == nullptr || *name == 0 ||
        !m_pipeline->waitForRecentFrame(OldestSavedFrame, SaveBound)) {
        return 0;
    }
    if (!encodeNewestFrame()) {
        return 0;
    }
    // The snapshot files are the program's own: whatever is at the name is replaced, and a link
    // planted there is never followed.
    const int error = AtomicFile::write(QString::fromLocal8Bit(name), m_dibBytes.constData(),
                                        m_dibBytes.size(), AtomicFile::Existing::Replace);
    // Until the program is back in its event loop, a save is of this same picture.
    if (!m_samePicture) {
        m_samePicture = true;
        QMetaObject::invokeMethod(
            this, [this] { m_samePicture = false; }, Qt::QueuedConnection);
    }
    return error == 0 ? 1 : -LRESULT(error);
}

// Encodes the newest frame as a DIB file, unless it is the frame encoded last or the last save
// was made in the same turn of the event loop: a picture taken is saved under two names by one
// handler, and the second file must not hold a newer frame, which would show the large picture
// and its thumbnail from two moments and cost a second conversion (at 3840x2160 a new frame has
// always arrived by the time the first file is written). A frame that cannot be made a picture
// (an MJPEG frame whose data is damaged inside) gives way to the next one, for as long as a save
// waits for a frame.
bool CaptureSession::encodeNewestFrame() {
    if (!m_dibBytes.isEmpty() && m_samePicture) {
        return true;
    }
    const auto giveUp = std::chrono::steady_clock::now() + SaveBound;
    std::uint64_t sequence = 0;
    for (;;) {
        const GstRef<GstSample> sample = m_pipeline->newest(&sequence);
        if (sample && sequence == m_dibSequence) {
            return true;
        }
        m_dibBytes = sample ? encode(sample.get()) : QByteArray();
        m_dibSequence = m_dibBytes.isEmpty() ? 0 : sequence;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            giveUp - std::chrono::steady_clock::now());
        if (!m_dibBytes.isEmpty() || left.count() <= 0 ||
            !m_pipeline->waitForFrameAfter(sequence, left)) {
            return !m_dibBytes.isEmpty();
        }
    }
}

// The frame as a DIB file, written into the memory of the last one.
QByteArray CaptureSession::encode(GstSample* sample) {
    return m_saveConverter.convertToDib(sample, std::move(m_dibBytes), m_saveCanvas);
}

QString CaptureSession::deviceName() const {
    if (!m_device) {
        return {};
    }
    gchar* text = gst_device_get_display_name(m_device.get());
    QString name = QString::fromUtf8(text);
    g_free(text);
    return name;
}

QString CaptureSession::v4l2Node() const {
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

bool CaptureSession::reconnect(const CaptureMode& mode, const CaptureMode& previous) {
    const GstRef<GstDevice> device = m_device; // a failed connect lets go of the device
    if (connectDevice(device, mode)) {
        return true;
    }
    // The camera refused the new mode: the picture it gave before is better than none.
    connectDevice(device, previous);
    return false;
}

bool CaptureSession::sourceDialog() {
    if (m_pipeline == nullptr) {
        return true;
    }
    const CaptureMode current = m_pipeline->mode();
    SourceDialog dialog(deviceName(), m_pipeline->source(), v4l2Node(), m_modes, current,
                        m_view.data());
    dialog.exec();
    if (m_pipeline != nullptr && !(dialog.chosenMode() == current)) {
        return reconnect(dialog.chosenMode(), current);
    }
    return true;
}

bool CaptureSession::formatDialog() {
    if (m_pipeline == nullptr) {
        return false;
    }
    const CaptureMode current = m_pipeline->mode();
    FormatDialog dialog(deviceName(), m_modes, current, m_view.data());
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    if (m_device) {
        reconnect(dialog.chosenMode(), current);
    }
    return true;
}
