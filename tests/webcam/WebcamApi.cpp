// The library's C interface for tests (see WebcamApi.h).

#include "WebcamApi.h"

#include "WebcamDevice.h"
#include "Webcams.h"

#include <cerrno>
#include <string>

// Keeps a function visible to dlsym even when the library is built with hidden symbols by default.
#define EXPORTED __attribute__((visibility("default")))

namespace {

// Each thread has its own text, so a failure in one never overwrites another's. A successful call
// does not clear it.
thread_local std::string lastError;

// Stores the text and gives the negative errno: EINVAL, which is 22 on Linux, returns -22.
int failure(int error, const std::string& text) {
    lastError = text;
    return -error;
}

int outcome(const std::string& problem) {
    return problem.empty() ? 0 : failure(EINVAL, problem);
}

// The shared pointer keeps the device alive for the caller's whole call, even if another thread
// unplugs the node meanwhile. On null the error text is already set, so callers just return
// -ENODEV.
std::shared_ptr<WebcamDevice> plugged(int index) {
    auto device = Webcams::instance().device(index);
    if (device == nullptr) {
        lastError = "/dev/video" + std::to_string(index) + " is not plugged";
    }
    return device;
}

} // namespace

// NOLINTBEGIN(readability-identifier-naming): a C interface, in the C library's naming style
extern "C" {

EXPORTED int vistrel_webcam_plug(int index, const char* config) {
    // A null config counts as an empty one, since a std::string must not be built from null.
    return outcome(Webcams::instance().plug(index, std::string(config ? config : "")));
}

EXPORTED int vistrel_webcam_unplug(int index) {
    const std::string problem = Webcams::instance().unplug(index);
    return problem.empty() ? 0 : failure(ENODEV, problem);
}

EXPORTED int vistrel_webcam_is_plugged(int index) {
    // Asks Webcams directly, because plugged() would record an error text for what is an ordinary
    // answer here.
    return Webcams::instance().device(index) != nullptr ? 1 : 0;
}

EXPORTED int vistrel_webcam_configure(int index, const char* config) {
    const auto device = plugged(index);
    if (device == nullptr) {
        return -ENODEV;
    }
    return outcome(device->configure(config ? config : ""));
}

EXPORTED int vistrel_webcam_control(int index, unsigned id, int* value) {
    const auto device = plugged(index);
    if (device == nullptr) {
        return -ENODEV;
    }
    const auto current = device->control(id);
    if (!current) {
        return failure(EINVAL, "the camera has no control " + std::to_string(id));
    }
    *value = *current;
    return 0;
}

EXPORTED int vistrel_webcam_control_write(int index, int position,
                                          struct VistrelWebcamControlWrite* out) {
    const auto device = plugged(index);
    if (device == nullptr) {
        return -ENODEV;
    }
    // Negative positions are turned away before the cast, which would make -1 the largest
    // std::size_t.
    const auto write = position < 0 ? std::nullopt : device->controlWrite(std::size_t(position));
    if (!write) {
        return failure(ERANGE, "no control write " + std::to_string(position));
    }
    *out = {write->id, write->value, write->error};
    return 0;
}

EXPORTED int vistrel_webcam_counters(int index, struct VistrelWebcamCounters* out) {
    const auto device = plugged(index);
    if (device == nullptr) {
        return -ENODEV;
    }
    *out = device->counters();
    return 0;
}

EXPORTED int vistrel_webcam_frame(int index, unsigned long long number,
                                  struct VistrelWebcamFrame* out) {
    const auto device = plugged(index);
    if (device == nullptr) {
        return -ENODEV;
    }
    const auto frame = device->frame(number);
    if (!frame) {
        return failure(ERANGE, "frame " + std::to_string(number) + " is not remembered");
    }
    *out = *frame;
    return 0;
}

EXPORTED const char* vistrel_webcam_error(void) {
    // The pointer belongs to this thread's string: copy the text before the thread's next failing
    // call or its end.
    return lastError.c_str();
}

} // extern "C"
// NOLINTEND(readability-identifier-naming)
