#pragma once
#include "capture/api/CaptureBackend.h"
#include "capture/gstreamer/DeviceCatalogue.h"

#include <functional>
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
    // reads that look instead of taking another one. GStreamer's start cannot be interrupted,
    // and a plugin that never finishes loading makes it last forever: while the wait goes on,
    // `stopWaiting` is asked about twenty times a second, and once it returns true the wait is
    // given up and the backend lists no cameras.
    static std::unique_ptr<GstCaptureBackend>
    startInBackground(std::function<bool()> stopWaiting = {});
    // Waits for a start in the background to end: a program that gave the start up and must
    // end while it still runs ends without destroying the backend (ProgramEnd).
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

    // Whether GStreamer's start has ended: always for a backend started in the foreground, and
    // for one started in the background once its thread is done, also after a wait for it was
    // given up.
    bool startEnded() const;

private:
    // What the background start has got to, for the user told what the window waits for: no
    // listing while GStreamer starts, then the providers of the cameras' first listing. The
    // start's thread holds it as well as the backend, so it neither depends on the order in
    // which the backend's members are built nor on the backend's lifetime.
    struct StartProgress {
        std::mutex lock;
        std::optional<QStringList> listing;
    };

    explicit GstCaptureBackend(std::function<bool()> stopWaiting);
    // The camera list, once GStreamer has started, or an empty one once the wait for the start
    // was given up.
    DeviceCatalogue& catalogue();
    // Waits for the background start: its catalogue, or an empty one when `m_stopWaiting` ends
    // the wait first.
    std::unique_ptr<DeviceCatalogue> startedCatalogue();
    QString startWaitsFor();

    LRESULT dispatch(CaptureSession& target, UINT message, WPARAM wParam, LPARAM lParam);
    bool connectDriver(CaptureSession& target, WPARAM index);
    // Lets go of a session, once whatever it is doing now has returned.
    void dropSession(std::uintptr_t handle);

    std::shared_ptr<StartProgress> m_progress;
    std::function<bool()> m_stopWaiting;
    std::future<std::unique_ptr<DeviceCatalogue>> m_starting;
    // Null only while a start in the background has not been waited for.
    std::unique_ptr<DeviceCatalogue> m_catalogue;
    // The catalogue holds the background start's look, not yet read by a listing.
    bool m_firstLookUnread = false;
    std::map<std::uintptr_t, std::unique_ptr<CaptureSession>> m_sessions;
    std::uintptr_t m_nextHandle = 1;
};
