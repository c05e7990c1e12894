#include "capture/gstreamer/GstCaptureBackend.h"

#include "capture/gstreamer/CaptureLog.h"
#include "capture/gstreamer/CaptureSession.h"
#include "capture/gstreamer/CaptureView.h"

#include <chrono>
#include <cstring>
#include <utility>

namespace {

// GStreamer's start takes a second or two even when it rebuilds its registry cache; a start
// still running after this long is waiting for something that may never come.
constexpr std::chrono::seconds StartWarningAfter{10};

// How often a wait for GStreamer's start asks whether to give it up: often enough that a request
// to end the program is answered at once, as a person sees it.
constexpr std::chrono::milliseconds StopAskedEvery{50};

} // namespace

GstCaptureBackend::GstCaptureBackend() {
    gst_init(nullptr, nullptr);
    m_catalogue = std::make_unique<DeviceCatalogue>();
}

GstCaptureBackend::GstCaptureBackend(std::function<bool()> stopWaiting)
    : m_progress(std::make_shared<StartProgress>()), m_stopWaiting(std::move(stopWaiting)) {
    // The thread reaches nothing of the backend's but the progress it holds itself.
    m_starting = std::async(std::launch::async, [progress = m_progress] {
        gst_init(nullptr, nullptr);
        auto catalogue = std::make_unique<DeviceCatalogue>();
        {
            std::lock_guard guard(progress->lock);
            progress->listing = catalogue->providers();
        }
        catalogue->refresh();
        return catalogue;
    });
}

std::unique_ptr<GstCaptureBackend>
GstCaptureBackend::startInBackground(std::function<bool()> stopWaiting) {
    return std::unique_ptr<GstCaptureBackend>(new GstCaptureBackend(std::move(stopWaiting)));
}

GstCaptureBackend::~GstCaptureBackend() {
    if (m_starting.valid()) {
        m_starting.wait();
    }
}

bool GstCaptureBackend::startEnded() const {
    return !m_starting.valid() ||
           m_starting.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

DeviceCatalogue& GstCaptureBackend::catalogue() {
    if (!m_catalogue) {
        m_catalogue = startedCatalogue();
    }
    return *m_catalogue;
}

std::unique_ptr<DeviceCatalogue> GstCaptureBackend::startedCatalogue() {
    const auto warnAt = std::chrono::steady_clock::now() + StartWarningAfter;
    bool warned = false;
    while (m_starting.wait_for(StopAskedEvery) == std::future_status::timeout) {
        if (m_stopWaiting && m_stopWaiting()) {
            // The start goes on, unwaited for; GStreamer must not be used beside it.
            return DeviceCatalogue::none();
        }
        // GStreamer's start cannot be interrupted: the user learns what the window waits for.
        if (!warned && std::chrono::steady_clock::now() >= warnAt) {
            qCWarning(captureLog).noquote() << startWaitsFor();
            warned = true;
        }
    }
    m_firstLookUnread = true;
    return m_starting.get();
}

QString GstCaptureBackend::startWaitsFor() {
    std::lock_guard guard(m_progress->lock);
    if (!m_progress->listing) {
        return QStringLiteral(
                   "GStreamer has not started after %1 s: it is still reading its registry "
                   "cache (GST_REGISTRY) or loading its plugins, and the window opens once "
                   "it is done. A plugin that never finishes loading, or a cache that cannot "
                   "be read to its end, keeps it waiting; "
                   "GST_DEBUG=GST_REGISTRY:5,GST_PLUGIN_LOADING:5 shows where it stops.")
            .arg(StartWarningAfter.count());
    }
    // GStreamer has started: one of the device providers has not answered the listing.
    return QStringLiteral(
               "GStreamer has started, but listing the cameras has not ended after %1 s: one of "
               "its camera providers (%2) is still waiting, for example for a PipeWire daemon "
               "that does not answer on its socket, and the window opens once it is done; "
               "GST_DEBUG=pipewire:5,libcamera*:5,v4l2*:5 shows which.")
        .arg(StartWarningAfter.count())
        .arg(m_progress->listing->join(QStringLiteral(", ")));
}

BOOL GstCaptureBackend::driverDescription(UINT index, char* name, int nameSize, char* version,
                                          int versionSize) {
    // Asking for the first driver starts a new enumeration, except for the first time after a
    // start in the background, which took one moments ago; the others read the same snapshot.
    DeviceCatalogue& cameras = catalogue();
    if (index == 0 && !std::exchange(m_firstLookUnread, false)) {
        cameras.refresh();
    }
    if (static_cast<int>(index) >= cameras.count()) {
        return 0;
    }
    if (name != nullptr && nameSize > 0) {
        const QByteArray text = cameras.name(static_cast<int>(index)).toLocal8Bit();
        const auto length = std::min<qsizetype>(text.size(), nameSize - 1);
        std::memcpy(name, text.constData(), static_cast<size_t>(length));
        name[length] = 0;
    }
    if (version != nullptr && versionSize > 0) {
        version[0] = 0;
    }
    return 1;
}

HWND GstCaptureBackend::createCaptureWindow(const char*, DWORD style, int x, int y, int width,
                                            int height, QWidget* parent, int) {
    if (parent == nullptr) {
        return NullHwnd;
    }
    const HWND handle{m_nextHandle++};
    auto* view = new CaptureView(parent);
    view->setGeometry(x, y, width, height);
    view->setVisible((style & WS_VISIBLE) != 0);
    auto session = std::make_unique<CaptureSession>(handle, view);
    // A camera that stops while it previews says so in the window, in place of its picture.
    QObject::connect(session.get(), &CaptureSession::cameraStopped, view,
                     &CaptureView::showCameraStopped);
    m_sessions[static_cast<std::uintptr_t>(handle)] = std::move(session);
    return handle;
}

CaptureSession* GstCaptureBackend::session(HWND handle) {
    const auto key = static_cast<std::uintptr_t>(handle);
    const auto found = m_sessions.find(key);
    if (found == m_sessions.end()) {
        return nullptr;
    }
    if (found->second->view() == nullptr) {
        dropSession(key);
        return nullptr;
    }
    return found->second.get();
}

CaptureView* GstCaptureBackend::view(HWND handle) {
    CaptureSession* found = session(handle);
    return found != nullptr ? found->view() : nullptr;
}

void GstCaptureBackend::dropSession(std::uintptr_t handle) {
    const auto found = m_sessions.find(handle);
    if (found != m_sessions.end()) {
        found->second->disconnectDevice();
        found->second.release()->deleteLater();
        m_sessions.erase(found);
    }
}

BOOL GstCaptureBackend::isWindow(HWND handle) {
    return session(handle) != nullptr ? 1 : 0;
}

BOOL GstCaptureBackend::destroyWindow(HWND handle) {
    CaptureSession* target = session(handle);
    if (target == nullptr) {
        return 0;
    }
    CaptureView* view = target->view();
    dropSession(static_cast<std::uintptr_t>(handle));
    delete view;
    return 1;
}

LRESULT GstCaptureBackend::sendMessage(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    CaptureSession* target = session(handle);
    return target != nullptr ? dispatch(*target, message, wParam, lParam) : 0;
}

bool GstCaptureBackend::connectDriver(CaptureSession& target, WPARAM index) {
    // A connect takes the device plugged in now: a camera that was unplugged and plugged back
    // in, or that the system lists anew, is a new device, and the old one no longer streams.
    DeviceCatalogue& cameras = catalogue();
    cameras.refresh();
    m_firstLookUnread = false;
    const GstRef<GstDevice> device = cameras.device(static_cast<int>(index));
    return device && target.connectDevice(device);
}

LRESULT GstCaptureBackend::dispatch(CaptureSession& target, UINT message, WPARAM wParam,
                                    LPARAM lParam) {
    switch (message) {
    case WM_CAP_SET_CALLBACK_FRAME:
        target.setFrameCallback(reinterpret_cast<CAPVIDEOCALLBACK>(lParam));
        return 1;
    case WM_CAP_DRIVER_CONNECT:
        return connectDriver(target, wParam) ? 1 : 0;
    case WM_CAP_DRIVER_DISCONNECT:
        target.disconnectDevice();
        return 1;
    case WM_CAP_DRIVER_GET_CAPS:
        if (wParam < sizeof(CAPDRIVERCAPS) || lParam == 0) {
            return 0;
        }
        return target.driverCaps(*reinterpret_cast<CAPDRIVERCAPS*>(lParam)) ? 1 : 0;
    case WM_CAP_FILE_SAVEDIBA:
        return target.saveDib(reinterpret_cast<const char*>(lParam));
    case WM_CAP_DLG_VIDEOFORMAT:
        return target.formatDialog() ? 1 : 0;
    case WM_CAP_DLG_VIDEOSOURCE:
        return target.sourceDialog() ? 1 : 0;
    case WM_CAP_SET_PREVIEW:
        return target.setPreview(wParam != 0) ? 1 : 0;
    case WM_CAP_SET_PREVIEWRATE:
        target.setPreviewRate(static_cast<int>(wParam));
        return 1;
    case WM_CAP_GET_STATUS:
        if (wParam < sizeof(CAPSTATUS) || lParam == 0) {
            return 0;
        }
        return target.status(*reinterpret_cast<CAPSTATUS*>(lParam)) ? 1 : 0;
    case WM_CAP_SET_OVERLAY:
    case WM_CAP_DLG_VIDEODISPLAY:
    default:
        return 0;
    }
}
