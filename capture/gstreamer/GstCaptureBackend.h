#pragma once
#include "capture/api/CaptureBackend.h"
#include "capture/gstreamer/DeviceCatalogue.h"

#include <QPointer>
#include <map>
#include <memory>

class CaptureWindow;

// Carries out the capture-window API with GStreamer: the device monitor's cameras are the
// drivers, and each capture window is a CaptureWindow widget. Handles are ids; a window that
// Qt destroyed with its parent simply stops being a window. Constructing it initialises
// GStreamer; it serves the API while installed (CaptureBackend::install).
class GstCaptureBackend : public CaptureBackend {
public:
    GstCaptureBackend();
    ~GstCaptureBackend() override;
    GstCaptureBackend(const GstCaptureBackend&) = delete;
    GstCaptureBackend& operator=(const GstCaptureBackend&) = delete;

    BOOL driverDescription(UINT index, char* name, int nameSize, char* version,
                           int versionSize) override;
    HWND createCaptureWindow(const char* windowName, DWORD style, int x, int y, int width,
                             int height, QWidget* parent, int id) override;
    BOOL isWindow(HWND window) override;
    LRESULT sendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL destroyWindow(HWND window) override;

    // The live window behind a handle, or nullptr.
    CaptureWindow* window(HWND handle);

private:
    LRESULT dispatch(CaptureWindow& target, UINT message, WPARAM wParam, LPARAM lParam);
    bool connectDriver(CaptureWindow& target, WPARAM index);

    std::unique_ptr<DeviceCatalogue> m_catalogue;
    std::map<std::uintptr_t, QPointer<CaptureWindow>> m_windows;
    std::uintptr_t m_nextHandle = 1;
};
