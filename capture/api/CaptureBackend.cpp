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

NoCaptureBackend noBackend;
CaptureBackend* installedBackend = nullptr;

} // namespace

CaptureBackend::~CaptureBackend() = default;

CaptureBackend& CaptureBackend::current() {
    return installedBackend != nullptr ? *installedBackend : noBackend;
}

void CaptureBackend::install(CaptureBackend* backend) {
    installedBackend = backend;
}
