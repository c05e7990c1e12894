/*
 * Answers each capture call at once with zero or a null window, so callers find no driver and no
 * window.
 */
#include "NoCameraBackend.h"

BOOL NoCameraBackend::driverDescription(UINT, char*, int, char*, int) {
    return 0;
}

HWND NoCameraBackend::createCaptureWindow(const char*, DWORD, int, int, int, int, QWidget*, int) {
    return NullHwnd;
}

BOOL NoCameraBackend::isWindow(HWND) {
    return 0;
}

LRESULT NoCameraBackend::sendMessage(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}

BOOL NoCameraBackend::destroyWindow(HWND) {
    return 0;
}
