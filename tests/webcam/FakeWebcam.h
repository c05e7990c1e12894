#pragma once
// A test's handle on one fake UVC webcam of libvistrel_webcam.so (see README.md). The library
// is preloaded by tests/webcam/with-webcam; in a process without it every call fails and
// unavailableReason() says why, for the test to skip with (QSKIP(reason.c_str())).

#include "WebcamApi.h"

#include <cerrno>
#include <dlfcn.h>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

class FakeWebcam {
public:
    explicit FakeWebcam(int index = 0) : m_index(index) {}
    FakeWebcam(const FakeWebcam&) = delete;
    FakeWebcam& operator=(const FakeWebcam&) = delete;
    // A camera this handle plugged is unplugged with it.
    ~FakeWebcam() {
        if (m_plugged) {
            unplug();
        }
    }

    // Why fake webcams cannot be plugged in this process, or empty when they can.
    static std::string unavailableReason() {
        if (function<decltype(vistrel_webcam_plug)>("vistrel_webcam_plug") == nullptr) {
            return "libvistrel_webcam.so is not preloaded: run the test under "
                   "tests/webcam/with-webcam";
        }
        if (access("/sys/class/.vistrel-webcam", F_OK) != 0) {
            return "no private /sys/class: run the test under tests/webcam/with-webcam";
        }
        return {};
    }

    std::string devicePath() const { return "/dev/video" + std::to_string(m_index); }

    // Plugs the camera with key=value lines over the typical UVC webcam's settings.
    bool plug(const std::string& config = {}) {
        m_plugged = succeeded(
            call<decltype(vistrel_webcam_plug)>("vistrel_webcam_plug", m_index, config.c_str()));
        return m_plugged;
    }

    bool unplug() {
        m_plugged = false;
        return succeeded(call<decltype(vistrel_webcam_unplug)>("vistrel_webcam_unplug", m_index));
    }

    bool isPlugged() const {
        return call<decltype(vistrel_webcam_is_plugged)>("vistrel_webcam_is_plugged", m_index) == 1;
    }

    // Changes a plugged camera's colour or faults while it runs.
    bool configure(const std::string& config) {
        return succeeded(call<decltype(vistrel_webcam_configure)>("vistrel_webcam_configure",
                                                                  m_index, config.c_str()));
    }

    // The value the camera holds for a control.
    std::optional<int> control(unsigned id) {
        int value = 0;
        if (!succeeded(call<decltype(vistrel_webcam_control)>("vistrel_webcam_control", m_index, id,
                                                              &value))) {
            return std::nullopt;
        }
        return value;
    }

    // Every request to change a control that reached the camera, in order.
    std::vector<VistrelWebcamControlWrite> controlWrites() const {
        std::vector<VistrelWebcamControlWrite> writes;
        VistrelWebcamControlWrite write{};
        while (call<decltype(vistrel_webcam_control_write)>("vistrel_webcam_control_write", m_index,
                                                            int(writes.size()), &write) == 0) {
            writes.push_back(write);
        }
        return writes;
    }

    VistrelWebcamCounters counters() const {
        VistrelWebcamCounters counters{};
        call<decltype(vistrel_webcam_counters)>("vistrel_webcam_counters", m_index, &counters);
        return counters;
    }

    // Frame `number` (1 for the first the camera handed over), while it is among the last 1024.
    std::optional<VistrelWebcamFrame> frame(unsigned long long number) const {
        VistrelWebcamFrame frame{};
        if (call<decltype(vistrel_webcam_frame)>("vistrel_webcam_frame", m_index, number, &frame) !=
            0) {
            return std::nullopt;
        }
        return frame;
    }

    // What the last failing call failed for.
    const std::string& error() const { return m_error; }

private:
    template <typename Function> static Function* function(const char* name) {
        return reinterpret_cast<Function*>(dlsym(RTLD_DEFAULT, name));
    }

    // Calls the library's function `name`; -ENOSYS when the library is not loaded.
    template <typename Function, typename... Arguments>
    static int call(const char* name, Arguments... arguments) {
        Function* found = function<Function>(name);
        return found == nullptr ? -ENOSYS : found(arguments...);
    }

    bool succeeded(int result) {
        if (result == 0) {
            m_error.clear();
            return true;
        }
        auto* describe = function<decltype(vistrel_webcam_error)>("vistrel_webcam_error");
        m_error = describe == nullptr ? unavailableReason() : std::string(describe());
        return false;
    }

    int m_index;
    bool m_plugged = false;
    std::string m_error;
};
