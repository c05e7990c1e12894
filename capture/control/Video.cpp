#include "capture/control/Video.h"

#include "framework/ShowMessage.h"

#include <QPainter>
#include <QString>
#include <array>

namespace {

// NOLINTBEGIN(readability-identifier-naming): names the design gives
// Storage behind every instance's OnFrame: one handler for the whole process.
TVideoFrameEvent FrameHandlerSlot;

// Registered with every capture window; hands each preview frame's own buffer to the handler
// without copying it.
LRESULT FrameCallback(HWND, VIDEOHDR* header) {
    const TVideoFrameEvent handler = FrameHandlerSlot;
    if (handler.IsSet() && header != nullptr) {
        handler.Code(handler.Object, header->lpData, header->dwBufferLength);
    }
    return 1;
}
// NOLINTEND(readability-identifier-naming)

constexpr int MaxDrivers = 10;
constexpr int DescriptionSize = 80;
const char* const NoDriversLine = "[ no video capture device drivers installed ]";
const char* const OpenFailedMessage = "Error: Unable to open video stream.";
const char* const NoCameraNotice = "No camera found.";

template <class T> LPARAM addressOf(T& value) {
    return reinterpret_cast<LPARAM>(&value);
}

} // namespace

TVideo::TVideo(QWidget* parent) : QWidget(parent) {
    resize(160, height());
    resize(width(), 120);
    FrameHandlerSlot = {};
    GetInstalledDrivers();
}

TVideo::~TVideo() {
    if (FEnabled) {
        GuardedSend(WM_CAP_DRIVER_DISCONNECT, 0, 0);
    }
    if (FCapWnd != NullHwnd) {
        DestroyWindow(FCapWnd);
    }
}

QStringList* TVideo::GetInstalledDrivers() {
    FInstalledDrivers = std::make_unique<QStringList>();
    std::array<char, DescriptionSize> name{};
    std::array<char, DescriptionSize> version{};
    for (UINT index = 0; index < MaxDrivers; ++index) {
        name.fill(0);
        if (capGetDriverDescriptionA(index, name.data(), DescriptionSize, version.data(),
                                     DescriptionSize) == 0) {
            break;
        }
        name.back() = 0;
        FInstalledDrivers->append(QString::fromLocal8Bit(name.data()));
    }
    FDrvCount = static_cast<int>(FInstalledDrivers->size());
    if (FDrvCount == 0) {
        FInstalledDrivers->append(QString::fromLatin1(NoDriversLine));
        FDrvIndex = -1;
    } else if (FDrvIndex >= FDrvCount) {
        FDrvIndex = FDrvCount - 1;
    } else if (FDrvIndex < 0) {
        FDrvIndex = 0;
    }
    return FInstalledDrivers.get();
}

QStringList TVideo::InstalledDriversValue() {
    return *GetInstalledDrivers();
}

void TVideo::SetInstalledDrivers(const QStringList&) {}

void TVideo::SetDriverCount(int) {}

void TVideo::SetDriverIndex(int value) {
    if (FDrvCount == 0) {
        return;
    }
    if (value >= FDrvCount) {
        value = FDrvCount - 1;
    } else if (value < 0) {
        value = 0;
    }
    if (value == FDrvIndex) {
        return;
    }
    FDrvIndex = value;
    if (FEnabled) {
        StartOrReport();
    }
}

void TVideo::SetAutoSize(bool value) {
    FAutoSize = value;
    UpdateWindowSize();
}

void TVideo::SetEnable(bool value) {
    // The drivers are cameras that come and go: one plugged in since the last listing is found
    // by the start that asks for it.
    if (value && FDrvCount == 0) {
        GetInstalledDrivers();
    }
    // Without a camera the start does nothing at all; the empty box says why instead.
    const QString notice =
        value && FDrvCount == 0 ? QString::fromLatin1(NoCameraNotice) : QString();
    if (notice != m_notice) {
        m_notice = notice;
        update();
    }
    if (FDrvCount == 0 || value == FEnabled) {
        return;
    }
    FEnabled = value;
    if (value) {
        StartOrReport();
    } else {
        StopVideo();
    }
}

// The capture control reports this one failure itself, with a plain message box, and its caller
// goes on once the box is closed: the only message box below an event handler.
void TVideo::StartOrReport() {
    if (StartVideo()) {
        UpdateWindowSize();
    } else {
        FEnabled = false;
        ShowMessage(QString::fromLatin1(OpenFailedMessage));
    }
}

void TVideo::SetUseOverlay(bool value) {
    if (value == FUseOverlay) {
        return;
    }
    FUseOverlay = value;
    if (FEnabled) {
        StartVideo();
    }
}

void TVideo::SetFrameRate(int value) {
    if (value > 30) {
        value = 30;
    } else if (value <= 0) {
        value = 1;
    }
    FFrameRate = value;
    GuardedSend(WM_CAP_SET_PREVIEWRATE, static_cast<WPARAM>(1000 / FFrameRate), 0);
}

void TVideo::SetOnFrame(TVideoFrameEvent handler) {
    FrameHandlerSlot.Object = handler.Object;
    FrameHandlerSlot.Code = handler.Code;
}

TVideoFrameEvent TVideo::GetOnFrame() const {
    return FrameHandlerSlot;
}

bool TVideo::StartVideo() {
    if (FCapWndOpen) {
        GuardedSend(WM_CAP_DRIVER_DISCONNECT, 0, 0);
    }
    // A window replaced by this start would otherwise stay behind with nothing referring to
    // it; it is already disconnected, so it goes now.
    if (FCapWnd != NullHwnd) {
        DestroyWindow(FCapWnd);
    }
    FCapWnd = capCreateCaptureWindowA("", WS_CHILD | WS_VISIBLE, 0, 0, width(), height(), this, 0);
    if (FCapWnd == NullHwnd) {
        FEnabled = false;
        return false;
    }
    FCapWndOpen = true;
    if (GuardedSend(WM_CAP_DRIVER_CONNECT, static_cast<WPARAM>(FDrvIndex), 0) == 0) {
        FEnabled = false;
        return false;
    }

    bool running = false;
    if (FUseOverlay) {
        CAPDRIVERCAPS caps{};
        running =
            QueryCaps(caps) && caps.fHasOverlay != 0 && GuardedSend(WM_CAP_SET_OVERLAY, 1, 0) != 0;
        if (!running) {
            FUseOverlay = false;
        }
    }
    if (!running) {
        GuardedSend(WM_CAP_SET_PREVIEWRATE, static_cast<WPARAM>(1000 / FFrameRate), 0);
        running = GuardedSend(WM_CAP_SET_PREVIEW, 1, 0) != 0;
    }
    if (running) {
        GuardedSend(WM_CAP_SET_CALLBACK_FRAME, 0, reinterpret_cast<LPARAM>(&FrameCallback));
        return true;
    }
    FEnabled = false;
    GuardedSend(WM_CAP_DRIVER_DISCONNECT, 0, 0);
    return false;
}

void TVideo::StopVideo() {
    FCapWndOpen = false;
    GuardedSend(WM_CAP_DRIVER_DISCONNECT, 0, 0);
}

void TVideo::UpdateWindowSize() {
    if (!FAutoSize) {
        return;
    }
    // Without a status there is no image size to take: the control keeps its size.
    CAPSTATUS status{};
    if (GuardedSend(WM_CAP_GET_STATUS, sizeof(CAPSTATUS), addressOf(status)) == 0) {
        return;
    }
    FVideoWidth = static_cast<int>(status.uiImageWidth);
    FVideoHeight = static_cast<int>(status.uiImageHeight);
    resize(FVideoWidth, height());
    resize(width(), FVideoHeight);
}

bool TVideo::QueryCaps(CAPDRIVERCAPS& caps) {
    return GuardedSend(WM_CAP_DRIVER_GET_CAPS, sizeof(CAPDRIVERCAPS), addressOf(caps)) != 0;
}

bool TVideo::hasVideoSourceDlg() {
    CAPDRIVERCAPS caps{};
    return QueryCaps(caps) && caps.fHasDlgVideoSource != 0;
}

bool TVideo::hasVideoFormatDlg() {
    CAPDRIVERCAPS caps{};
    return QueryCaps(caps) && caps.fHasDlgVideoFormat != 0;
}

bool TVideo::hasVideoDisplayDlg() {
    CAPDRIVERCAPS caps{};
    return QueryCaps(caps) && caps.fHasDlgVideoDisplay != 0;
}

void TVideo::ExecuteSourceDlg() {
    // The dialog may connect the camera again in a mode picked there; it answers zero when the
    // camera would not open in that mode.
    if (IsWindow(FCapWnd) != 0 && GuardedSend(WM_CAP_DLG_VIDEOSOURCE, 0, 0) == 0) {
        ModeChangeFailed();
    }
}

// Reported like a failed start. The capture window has gone back to the previous mode if the
// camera still opens in it; otherwise the preview is off, and Enabled says so before the
// message shows.
void TVideo::ModeChangeFailed() {
    CAPSTATUS status{};
    if (GuardedSend(WM_CAP_GET_STATUS, sizeof(CAPSTATUS), addressOf(status)) != 0) {
        UpdateWindowSize();
    } else if (FEnabled) {
        FEnabled = false;
        StopVideo();
    }
    ShowMessage(QString::fromLatin1(OpenFailedMessage));
}

void TVideo::ExecuteFormatDlg() {
    if (GuardedSend(WM_CAP_DLG_VIDEOFORMAT, 0, 0) != 0) {
        UpdateWindowSize();
    }
}

void TVideo::ExecuteDisplayDlg() {
    GuardedSend(WM_CAP_DLG_VIDEODISPLAY, 0, 0);
}

void TVideo::SaveFrameToFile(QString name) {
    saveFrame(name);
}

LRESULT TVideo::saveFrame(const QString& name) {
    const QByteArray text = name.toLocal8Bit();
    return GuardedSend(WM_CAP_FILE_SAVEDIBA, 0, reinterpret_cast<LPARAM>(text.constData()));
}

// The control paints only its notice; the capture window inside it paints the picture. The
// notice is centred in the part of the control that the box it sits in shows.
void TVideo::paintEvent(QPaintEvent*) {
    if (m_notice.isEmpty()) {
        return;
    }
    QPainter painter(this);
    QRect area = rect();
    if (const QWidget* box = parentWidget()) {
        area &= box->contentsRect().translated(-pos());
    }
    const int margin = fontMetrics().averageCharWidth();
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(area.adjusted(margin, margin, -margin, -margin),
                     Qt::AlignCenter | Qt::TextWordWrap, m_notice);
}

LRESULT TVideo::GuardedSend(UINT message, WPARAM wParam, LPARAM lParam) {
    if (IsWindow(FCapWnd) == 0) {
        return 0;
    }
    return SendMessageA(FCapWnd, message, wParam, lParam);
}
