#pragma once
#include "capture/api/CaptureApi.h"

// What carries out the capture-window API. The API knows no implementation: the program's
// start-up installs the GStreamer one, and tests that check the exact order of capture messages
// install a scripted one. Until one is installed there are no capture drivers and no windows.
class CaptureBackend {
public:
    virtual ~CaptureBackend();

    virtual BOOL driverDescription(UINT index, char* name, int nameSize, char* version,
                                   int versionSize) = 0;
    virtual HWND createCaptureWindow(const char* windowName, DWORD style, int x, int y, int width,
                                     int height, QWidget* parent, int id) = 0;
    virtual BOOL isWindow(HWND window) = 0;
    virtual LRESULT sendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) = 0;
    virtual BOOL destroyWindow(HWND window) = 0;

    // The backend every API call goes to.
    static CaptureBackend& current();
    // Makes `backend` (not owned) the current one; nullptr removes it again.
    static void install(CaptureBackend* backend);
};
