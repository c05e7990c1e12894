/*
 * Plays a video capture driver from fields that a test sets, and writes window creations, messages
 * and destructions to a text log. Windows are just numbers counted up from 1 and held in `live`
 * until destroyed. sendMessage logs first and then lets answer choose the result, so a message
 * that the script makes fail is in the log too. isWindow and driverDescription leave no entry.
 */
#include "ScriptedBackend.h"

#include <cstring>
#include <map>

namespace {

// A message outside the table appears as its decimal number, so an unexpected one still shows in
// the log.
QString messageName(UINT message) {
    static const std::map<UINT, const char*> Names = {
        {WM_CAP_SET_CALLBACK_FRAME, "SET_CALLBACK_FRAME"},
        {WM_CAP_DRIVER_CONNECT, "DRIVER_CONNECT"},
        {WM_CAP_DRIVER_DISCONNECT, "DRIVER_DISCONNECT"},
        {WM_CAP_DRIVER_GET_CAPS, "DRIVER_GET_CAPS"},
        {WM_CAP_FILE_SAVEDIBA, "FILE_SAVEDIB"},
        {WM_CAP_DLG_VIDEOFORMAT, "DLG_VIDEOFORMAT"},
        {WM_CAP_DLG_VIDEOSOURCE, "DLG_VIDEOSOURCE"},
        {WM_CAP_DLG_VIDEODISPLAY, "DLG_VIDEODISPLAY"},
        {WM_CAP_SET_PREVIEW, "SET_PREVIEW"},
        {WM_CAP_SET_OVERLAY, "SET_OVERLAY"},
        {WM_CAP_SET_PREVIEWRATE, "SET_PREVIEWRATE"},
        {WM_CAP_GET_STATUS, "GET_STATUS"},
    };
    const auto found = Names.find(message);
    return found != Names.end() ? QString::fromLatin1(found->second) : QString::number(message);
}

} // namespace

BOOL ScriptedBackend::driverDescription(UINT index, char* name, int nameSize, char*, int) {
    // With two drivers, indexes 0 and 1 succeed and 2 returns 0.
    if (index >= static_cast<UINT>(drivers.size())) {
        return 0;
    }
    const QByteArray text = drivers[index].toLocal8Bit();
    std::strncpy(name, text.constData(), static_cast<size_t>(nameSize - 1));
    // strncpy adds no terminator when the text fills the space: with nameSize 4, "Camera" becomes
    // "Cam". nameSize must be at least 1.
    name[nameSize - 1] = 0;
    return 1;
}

HWND ScriptedBackend::createCaptureWindow(const char* windowName, DWORD style, int x, int y,
                                          int width, int height, QWidget* parent, int id) {
    // The style is logged in hexadecimal, the other numbers in decimal, as in `create("cap",
    // 50000000, 0,0 640x480, parent, 1) -> w1`.
    const QString call = QStringLiteral("create(\"%1\", %2, %3,%4 %5x%6, %7, %8)")
                             .arg(QString::fromLatin1(windowName))
                             .arg(style, 0, 16)
                             .arg(x)
                             .arg(y)
                             .arg(width)
                             .arg(height)
                             .arg(parent != nullptr ? "parent" : "none")
                             .arg(id);
    if (createFails) {
        // A failed creation uses up no handle, so the next success gets the number this one would
        // have had.
        log << call + " -> null";
        return NullHwnd;
    }
    const std::uintptr_t handle = m_next++;
    live.insert(handle);
    log << call + QStringLiteral(" -> w%1").arg(handle);
    return HWND{handle};
}

BOOL ScriptedBackend::isWindow(HWND window) {
    return live.count(static_cast<std::uintptr_t>(window)) != 0 ? 1 : 0;
}

BOOL ScriptedBackend::destroyWindow(HWND window) {
    // Logged before the lookup, so destroying a window twice leaves two entries, though the second
    // call returns 0.
    log << QStringLiteral("destroy w%1").arg(static_cast<std::uintptr_t>(window));
    return live.erase(static_cast<std::uintptr_t>(window)) != 0 ? 1 : 0;
}

LRESULT ScriptedBackend::sendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    QString entry =
        QStringLiteral("w%1 %2").arg(static_cast<std::uintptr_t>(window)).arg(messageName(message));
    // These messages carry their argument in wParam, so it joins the entry: a preview rate of 66
    // gives `w1 SET_PREVIEWRATE 66`.
    if (message == WM_CAP_DRIVER_CONNECT || message == WM_CAP_SET_PREVIEW ||
        message == WM_CAP_SET_OVERLAY || message == WM_CAP_SET_PREVIEWRATE) {
        entry += QStringLiteral(" %1").arg(wParam);
    }
    if (message == WM_CAP_FILE_SAVEDIBA) {
        // lParam is the address of the file name; the text is copied into the log and need not
        // outlive the call.
        entry += QStringLiteral(" \"%1\"").arg(
            QString::fromLocal8Bit(reinterpret_cast<const char*>(lParam)));
    }
    log << entry;
    return answer(message, wParam, lParam);
}

LRESULT ScriptedBackend::answer(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CAP_DRIVER_CONNECT:
        return connectResult;
    case WM_CAP_SET_OVERLAY:
        return overlayResult;
    case WM_CAP_SET_PREVIEW:
        return previewResult;
    case WM_CAP_SET_CALLBACK_FRAME:
        // Stored as the plain number so that a test can cast it back and deliver frames itself. A
        // later message replaces it, and 0 clears it.
        frameCallback = lParam;
        return 1;
    case WM_CAP_DLG_VIDEOFORMAT:
        return formatDialogResult;
    case WM_CAP_DLG_VIDEOSOURCE:
        return sourceDialogResult;
    case WM_CAP_DRIVER_GET_CAPS: {
        // The size must match exactly, because the struct is written through the caller's pointer.
        // On a mismatch or a scripted refusal it stays untouched.
        if (!capsAnswered || wParam != sizeof(CAPDRIVERCAPS)) {
            return 0;
        }
        auto* caps = reinterpret_cast<CAPDRIVERCAPS*>(lParam);
        // Just these three fields are written; the others keep what the caller put there.
        caps->fHasOverlay = hasOverlay;
        caps->fHasDlgVideoSource = hasSourceDialog;
        caps->fHasDlgVideoFormat = 1;
        return 1;
    }
    case WM_CAP_GET_STATUS: {
        if (!statusAnswered || wParam != sizeof(CAPSTATUS)) {
            return 0;
        }
        auto* status = reinterpret_cast<CAPSTATUS*>(lParam);
        // Read at each call, so a test can change imageSize between messages to play a format
        // change.
        status->uiImageWidth = static_cast<UINT>(imageSize.width());
        status->uiImageHeight = static_cast<UINT>(imageSize.height());
        return 1;
    }
    default:
        // Messages with no scripted result, such as DRIVER_DISCONNECT or FILE_SAVEDIB, succeed.
        return 1;
    }
}
