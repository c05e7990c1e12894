#include "capture/api/CaptureBackend.h"
#include "capture/api/GstCaptureBackend.h"

namespace {
CaptureBackend* installedBackend = nullptr;
}

CaptureBackend::~CaptureBackend() = default;

CaptureBackend& CaptureBackend::current() {
    if (installedBackend != nullptr) {
        return *installedBackend;
    }
    return GstCaptureBackend::instance();
}

void CaptureBackend::install(CaptureBackend* backend) {
    installedBackend = backend;
}
