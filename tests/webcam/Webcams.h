#pragma once

#include "WebcamConfig.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

class WebcamDevice;

// The process's plugged fake nodes by index (N of /dev/videoN): plugging makes the node and
// its sysfs entry, unplugging disconnects the node (its open files stay, failing) and removes
// the entry, and a node unplugged by its own fault comes back after its replug delay.
class Webcams {
public:
    static Webcams& instance();

    // The index of "/dev/videoN", or -1 for any other path.
    static int nodeIndex(const char* path);

    // Each returns what went wrong, empty on success.
    std::string plug(int index, const std::string& config);
    std::string plug(int index, const WebcamConfig& config);
    std::string unplug(int index);
    // Plugs what the file VISTREL_WEBCAM_CONFIG names: sections "[videoN]" of key=value lines.
    std::string plugFromEnvironment();

    std::shared_ptr<WebcamDevice> device(int index) const;

private:
    void unplugDue(int index);

    mutable std::mutex m_mutex;
    std::map<int, std::shared_ptr<WebcamDevice>> m_devices;
};
