#pragma once
#include "capture/api/CaptureApi.h"

// What carries out the capture-window API. The GStreamer backend is the one the program uses;
// tests that check the exact order of capture messages install a scripted one.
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

    // The backend every API call goes to; the GStreamer backend is made on first use.
    static CaptureBackend& current();
    // Installs another backend (not owned) or, with nullptr, returns to the GStreamer backend.
    static void install(CaptureBackend* backend);
};
