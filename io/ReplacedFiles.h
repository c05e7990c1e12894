#pragma once

#include <QtGlobal>

// Lets go of the files that replacing writes took the names of, on a thread of its own. When
// the last hold on a replaced file goes, the file system frees its blocks, and on ext4 that costs
// about as much as writing the file did (some 13 ms for a 3840x2160 snapshot), since the file
// system gave the file its blocks and started writing it out when it took the name. The writer,
// the window's own thread, need not wait for that.
class ReplacedFiles {
public:
    // Holds the file at `name` in the folder `dirFd`, about to be replaced: a descriptor for
    // release(), or -1 when there is nothing there to hold.
    static int hold(int dirFd, const char* name);
    // Takes over `fd`, from hold(), and closes it on the releasing thread; -1 is ignored.
    static void release(int fd);
    // How many files have been let go of so far, each counted once its last hold is closed,
    // which gives the file system its room back.
    static quint64 letGo();
    // Waits until every file handed over so far is let go of. A write that finds the disk full
    // tries again once these are gone when one was let go of after it began, since its room may
    // be what the write lacked.
    static void settle();
};
