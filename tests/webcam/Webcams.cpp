/*
 * Keeps the registry of plugged nodes, a map from index to shared device guarded by one mutex.
 * Plugging adds the sysfs entry and then the device; unplugging takes both out under the lock and
 * disconnects the device afterwards. A device reports its own unplug fault through a callback,
 * which unplugs it here and may start a delayed replug. Configuration can also come from a file
 * named in the environment, one section per node.
 */
#include "Webcams.h"

#include "SysfsEntry.h"
#include "WebcamDevice.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

constexpr const char* NodePrefix = "/dev/video";

// Splits a configuration file into its "[videoN]" sections.
std::map<int, std::string> sections(std::istream& file, std::string& problems) {
    std::map<int, std::string> found;
    int current = -1;
    std::string line;
    while (std::getline(file, line)) {
        if (line.rfind("[video", 0) == 0 && line.back() == ']') {
            current = std::atoi(line.c_str() + 6);
            // Creates the entry even if no lines follow, so a bare header still plugs a node. A
            // repeated header adds to the earlier section's text.
            found[current];
        } else if (current >= 0) {
            found[current] += line + '\n';
        } else if (line.find_first_not_of(" \t\r") != std::string::npos && line[0] != '#') {
            problems += "\"" + line + "\" is outside a [videoN] section; ";
        }
    }
    return found;
}

} // namespace

Webcams& Webcams::instance() {
    // Never destroyed: streaming threads and descriptors outlive the process's statics.
    static auto* webcams = new Webcams;
    return *webcams;
}

int Webcams::nodeIndex(const char* path) {
    const std::size_t prefix = std::strlen(NodePrefix);
    if (path == nullptr || std::strncmp(path, NodePrefix, prefix) != 0 || path[prefix] == '\0') {
        return -1;
    }
    int index = 0;
    for (const char* digit = path + prefix; *digit != '\0'; ++digit) {
        // The bound is tested before the next digit is added, which keeps the arithmetic far from
        // overflow: 10009 is still accepted, since 1000 passes the test, but no further digit is.
        if (*digit < '0' || *digit > '9' || index > 1000) {
            return -1;
        }
        index = index * 10 + (*digit - '0');
    }
    return index;
}

std::string Webcams::plug(int index, const std::string& config) {
    WebcamConfig parsed;
    const std::string problems = parsed.apply(config);
    if (!problems.empty()) {
        return problems;
    }
    return plug(index, parsed);
}

std::string Webcams::plug(int index, const WebcamConfig& config) {
    // Held from the duplicate check to the insertion, so two callers cannot both claim one index.
    // The overload taking text leaves locking to this one, as the mutex is not recursive.
    std::lock_guard lock(m_mutex);
    if (index < 0 || m_devices.count(index) != 0) {
        return "/dev/video" + std::to_string(index) + " is already plugged";
    }
    const std::string problem = SysfsEntry::add(index, config);
    if (!problem.empty()) {
        SysfsEntry::remove(index);
        return problem;
    }
    m_devices[index] =
        std::make_shared<WebcamDevice>(index, config, [this, index] { unplugDue(index); });
    return {};
}

std::string Webcams::unplug(int index) {
    std::shared_ptr<WebcamDevice> device;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_devices.find(index);
        if (found == m_devices.end()) {
            return "/dev/video" + std::to_string(index) + " is not plugged";
        }
        device = found->second;
        m_devices.erase(found);
        SysfsEntry::remove(index);
    }
    // Runs outside the lock, so other nodes stay reachable while the device shuts down. The local
    // pointer keeps the device alive after its removal from the map.
    device->disconnect();
    return {};
}

// The camera's own unplug fault: it goes, and comes back after its replug delay as a new
// device (the fault does not repeat), while the files of the old one stay failing.
void Webcams::unplugDue(int index) {
    const std::shared_ptr<WebcamDevice> gone = device(index);
    if (gone == nullptr) {
        return;
    }
    WebcamConfig config = gone->config();
    unplug(index);
    if (config.replugAfterMs < 0) {
        return;
    }
    config.unplugAfterFrames = -1;
    // Waiting in a detached thread lets the callback return at once. The configuration is captured
    // by value, and if the index has been plugged again meanwhile, plug() refuses and the newer
    // device stays.
    std::thread([this, index, config] {
        std::this_thread::sleep_for(std::chrono::milliseconds(config.replugAfterMs));
        plug(index, config);
    }).detach();
}

std::string Webcams::plugFromEnvironment() {
    const char* path = std::getenv("VISTREL_WEBCAM_CONFIG");
    if (path == nullptr || *path == '\0') {
        return {};
    }
    std::ifstream file(path);
    if (!file) {
        return std::string("cannot read VISTREL_WEBCAM_CONFIG ") + path;
    }
    std::string problems;
    // Sections are plugged in ascending index order, and one that fails only adds to the report,
    // so the rest are still plugged.
    for (const auto& [index, text] : sections(file, problems)) {
        const std::string problem = plug(index, text);
        if (!problem.empty()) {
            problems += "video" + std::to_string(index) + ": " + problem + "; ";
        }
    }
    return problems;
}

std::shared_ptr<WebcamDevice> Webcams::device(int index) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_devices.find(index);
    return found == m_devices.end() ? nullptr : found->second;
}
