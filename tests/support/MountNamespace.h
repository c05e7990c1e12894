#pragma once
// A mount namespace of the calling thread's own, for tests that mount a file system or a folder
// of their own: the rest of the process and the machine never see those mounts, and a test that
// dies leaves none behind. Made once, on the first call; needs root.
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

inline bool inOwnMountNamespace() {
    static const bool Isolated = ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0 &&
                                 ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return Isolated;
}
