#pragma once
#include "capture/api/CaptureBackend.h"
#include "capture/gstreamer/DeviceCatalogue.h"

#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

class CaptureSession;
class CaptureView;

// Carries out the capture-window API with GStreamer: the device monitor's cameras are the
// drivers, and each capture window is a CaptureSession, which connects the camera and answers
// the messages, with the CaptureView that paints it. Handles are ids; a window whose view Qt
// destroyed with its parent simply stops being a window. Constructing it initialises
// GStreamer; it serves the API while installed (CaptureBackend::install).
class GstCaptureBackend : public CaptureBackend {
public:
    GstCaptureBackend();
    // A backend whose GStreamer start and first look at the cameras run on a thread of their
    // own, beside whatever the caller does next (the program builds its windows meanwhile). The
    // first call that needs GStreamer waits for that thread, and the first listing of the drivers
    // reads that look instead of taking another one.
    static std::unique_ptr<GstCaptureBackend> startInBackground();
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

    // The session of the live capture window behind a handle, or nullptr.
    CaptureSession* session(HWND handle);
    // The view that paints that window, or nullptr.
    CaptureView* view(HWND handle);

private:
    struct InBackground {};
    explicit GstCaptureBackend(InBackground);
    // The camera list, once GStreamer has started.
    DeviceCatalogue& catalogue();
    QString startWaitsFor();

    LRESULT dispatch(CaptureSession& target, UINT message, WPARAM wParam, LPARAM lParam);
    bool connectDriver(CaptureSession& target, WPARAM index);
    // Lets go of a session, once whatever it is doing now has returned.
    void dropSession(std::uintptr_t handle);

    // The background start's progress, for the user told what the window waits for: empty
    // while GStreamer starts, then the providers of the cameras' first listing.
    std::mutex m_progressLock;
    std::optional<QStringList> m_listing;
    std::future<std::unique_ptr<DeviceCatalogue>> m_starting;
    std::unique_ptr<DeviceCatalogue> m_catalogue;
    // The catalogue holds the background start's look, not yet read by a listing.
    bool m_firstLookUnread = false;
    std::map<std::uintptr_t, std::unique_ptr<CaptureSession>> m_sessions;
    std::uintptr_t m_nextHandle = 1;
};
