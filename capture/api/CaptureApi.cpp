#include "capture/api/CaptureApi.h"
#include "capture/api/CaptureBackend.h"

// NOLINTBEGIN(readability-identifier-naming): names the design gives
BOOL capGetDriverDescriptionA(UINT wDriverIndex, char* lpszName, int cbName, char* lpszVer,
                              int cbVer) {
    return CaptureBackend::current().driverDescription(wDriverIndex, lpszName, cbName, lpszVer,
                                                       cbVer);
}

HWND capCreateCaptureWindowA(const char* lpszWindowName, DWORD dwStyle, int x, int y, int nWidth,
                             int nHeight, QWidget* hwndParent, int nID) {
    return CaptureBackend::current().createCaptureWindow(lpszWindowName, dwStyle, x, y, nWidth,
                                                         nHeight, hwndParent, nID);
}

BOOL IsWindow(HWND hWnd) {
    // The null handle is answered here, so no backend is asked about it.
    return hWnd != NullHwnd && CaptureBackend::current().isWindow(hWnd);
}

LRESULT SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    return CaptureBackend::current().sendMessage(hWnd, Msg, wParam, lParam);
}

BOOL DestroyWindow(HWND hWnd) {
    return CaptureBackend::current().destroyWindow(hWnd);
}
// NOLINTEND(readability-identifier-naming)
