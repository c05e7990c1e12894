#pragma once
#include "capture/api/CaptureBackend.h"

#include <QSize>
#include <QStringList>
#include <set>

// A capture backend whose drivers and answers the test scripts. It records every window
// creation, message and destruction, so a test can check their exact order.
class ScriptedBackend : public CaptureBackend {
public:
    ScriptedBackend() { CaptureBackend::install(this); }
    ~ScriptedBackend() override { CaptureBackend::install(nullptr); }

    QStringList drivers;
    bool createFails = false;
    LRESULT connectResult = 1;
    bool hasOverlay = false;
    LRESULT overlayResult = 1;
    LRESULT previewResult = 1;
    bool capsAnswered = true;
    bool hasSourceDialog = true;
    LRESULT formatDialogResult = 1;
    LRESULT sourceDialogResult = 1;
    bool statusAnswered = true;
    QSize imageSize{640, 480};
    LPARAM frameCallback = 0;

    QStringList log;
    std::set<std::uintptr_t> live;

    BOOL driverDescription(UINT index, char* name, int nameSize, char*, int) override;
    HWND createCaptureWindow(const char* windowName, DWORD style, int x, int y, int width,
                             int height, QWidget* parent, int id) override;
    BOOL isWindow(HWND window) override;
    LRESULT sendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL destroyWindow(HWND window) override;

private:
    LRESULT answer(UINT message, WPARAM wParam, LPARAM lParam);
    std::uintptr_t m_next = 1;
};
