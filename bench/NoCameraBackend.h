#pragma once

#include "capture/api/CaptureBackend.h"

// A capture side with no camera and no GStreamer: it lists no driver and makes no window. The
// start-up benchmark runs the program's start-up on it to time the main window alone.
class NoCameraBackend : public CaptureBackend {
public:
    BOOL driverDescription(UINT index, char* name, int nameSize, char* version,
                           int versionSize) override;
    HWND createCaptureWindow(const char* windowName, DWORD style, int x, int y, int width,
                             int height, QWidget* parent, int id) override;
    BOOL isWindow(HWND window) override;
    LRESULT sendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL destroyWindow(HWND window) override;
};
