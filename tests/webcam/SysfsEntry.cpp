/*
 * Publishes a fake node as files that libudev reads and takes them away again. Adding checks for
 * the launcher's marker, makes the parent folders, writes the udev database file and then builds
 * the class directory; removal goes the other way round. Problems travel as strings, where an
 * empty one means success. No state is kept in memory: the file system holds it, so several
 * processes can work on the same folders.
 */
#include "SysfsEntry.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The launcher leaves this in its tmpfs over /sys/class; a real sysfs can never hold it.
constexpr const char* Marker = "/sys/class/.vistrel-webcam";
constexpr const char* ClassFolder = "/sys/class/video4linux";
constexpr const char* UdevData = "/run/udev/data";

std::string nodeName(int index) {
    return "video" + std::to_string(index);
}

// The name is the character device's major and minor number: node 3 gives /run/udev/data/c81:3.
std::string databasePath(int index) {
    return std::string(UdevData) + "/c81:" + std::to_string(index);
}

bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::trunc);
    file << text;
    // Closing flushes the buffered text, so a failed write shows in fail() only after this.
    file.close();
    return !file.fail();
}

bool makeFolder(const char* path) {
    // A folder that is already there counts as made, so a second node can share the parents.
    return mkdir(path, 0755) == 0 || errno == EEXIST;
}

std::string failure(const std::string& what) {
    // errno has to be that of the failed call, so nothing may run between the failure and this.
    return what + ": " + std::strerror(errno);
}

// What udev's database holds for a V4L2 node after its rules ran.
std::string databaseText(const WebcamConfig& config) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Whole microseconds since boot: 12 s and 345678900 ns give 12345678.
    const long long microseconds = now.tv_sec * 1000000LL + now.tv_nsec / 1000;
    return "I:" + std::to_string(microseconds) +
           "\nE:ID_V4L_VERSION=2\nE:ID_V4L_PRODUCT=" + config.card +
           "\nE:ID_V4L_CAPABILITIES=:" + (config.metadataOnly ? "" : "capture:") +
           "\nE:ID_BUS=usb\nG:uaccess\nQ:uaccess\nV:1\n";
}

void removeFolder(const std::string& folder) {
    for (const char* name : {"uevent", "dev", "name", "index", "subsystem"}) {
        unlink((folder + "/" + name).c_str());
    }
    // rmdir refuses a folder that still holds something, so a file added to the entry must be
    // added to the list above too.
    rmdir(folder.c_str());
}

// The sysfs directory, made under a hidden name and renamed into place, so that a listing in
// another thread or process never sees it half made.
std::string addClassEntry(int index, const WebcamConfig& config) {
    const std::string entry = std::string(ClassFolder) + "/" + nodeName(index);
    const std::string partial = std::string(ClassFolder) + "/." + nodeName(index);
    const std::string minor = std::to_string(index);
    if (!makeFolder(partial.c_str()) ||
        !writeFile(partial + "/uevent",
                   "MAJOR=81\nMINOR=" + minor + "\nDEVNAME=" + nodeName(index) + "\n") ||
        !writeFile(partial + "/dev", "81:" + minor + "\n") ||
        !writeFile(partial + "/name", config.card + "\n") ||
        !writeFile(partial + "/index", config.metadataOnly ? "1\n" : "0\n") ||
        symlink("../../../class/video4linux", (partial + "/subsystem").c_str()) != 0) {
        return failure("cannot make " + partial);
    }
    removeFolder(entry); // another process's entry for the same node, replaced
    // A rename onto a directory works only if that directory is empty or absent.
    if (rename(partial.c_str(), entry.c_str()) != 0) {
        return failure("cannot make " + entry);
    }
    return {};
}

} // namespace

std::string SysfsEntry::unavailableReason() {
    if (access(Marker, F_OK) != 0) {
        return "the process does not run under tests/webcam/with-webcam (no private /sys/class)";
    }
    return {};
}

std::string SysfsEntry::add(int index, const WebcamConfig& config) {
    std::string reason = unavailableReason();
    if (!reason.empty()) {
        return reason;
    }
    if (!makeFolder(ClassFolder) || !makeFolder("/run/udev") || !makeFolder(UdevData)) {
        return failure("cannot make the folders for the node's entries");
    }
    // The database file comes first, so that whoever sees the class entry also finds its
    // properties.
    if (!writeFile(databasePath(index), databaseText(config))) {
        return failure("cannot write " + databasePath(index));
    }
    return addClassEntry(index, config);
}

void SysfsEntry::remove(int index) {
    if (!unavailableReason().empty()) {
        return;
    }
    const std::string entry = std::string(ClassFolder) + "/" + nodeName(index);
    const std::string leaving = std::string(ClassFolder) + "/.gone-" + nodeName(index);
    // Renamed away first, so that no listing finds the entry half emptied.
    if (rename(entry.c_str(), leaving.c_str()) == 0) {
        removeFolder(leaving);
    }
    unlink(databasePath(index).c_str());
}
