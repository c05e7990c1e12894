#include "capture/api/CaptureBackend.h"

namespace {

// Stands in while no backend is installed: the machine has no capture drivers.
class NoCaptureBackend : public CaptureBackend {
public:
    BOOL driverDescription(UINT, char*, int, char*, int) override { return 0; }
    HWND createCaptureWindow(const char*, DWORD, int, int, int, int, QWidget*, int) override {
        return NullHwnd;
    }
    BOOL isWindow(HWND) override { return 0; }
    LRESULT sendMessage(HWND, UINT, WPARAM, LPARAM) override { return 0; }
    BOOL destroyWindow(HWND) override { return 0; }
};

// One of the program's few globals: the backend that carries out the API. The API's functions
// (capCreateCaptureWindowA, SendMessageA, ...) take no object of ours, only a window handle, so
// it is all they can reach.
CaptureBackend* installedBackend = nullptr;

} // namespace

CaptureBackend::~CaptureBackend() = default;

CaptureBackend& CaptureBackend::current() {
    if (installedBackend != nullptr) {
        return *installedBackend;
    }
    static NoCaptureBackend noBackend;
    return noBackend;
}

void CaptureBackend::install(CaptureBackend* backend) {
    installedBackend = backend;
}
