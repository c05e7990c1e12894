#pragma once
#include <QString>

// Replaces a file as a whole: the bytes go to a new file in the same folder, which then takes the
// file's name in one step. The named file is therefore either the complete new content or what it
// was before, and a failed write leaves nothing behind.
//
// Where the file system allows, and /proc is there to name it by, the new file has no name at all
// until it is complete, so that a process killed in the middle of a write leaves nothing.
// Otherwise, and for the moment between naming it and renaming it over an existing file, it has
// a short name of its own (so any name the folder accepts can be written), locked while its
// writer lives; a later write into the same folder removes such a file once no living writer
// holds it. Unlike QSaveFile it does not force the data to disk before the rename, which would
// cost more than the write itself for a picture of a few megabytes.
class AtomicFile {
public:
    // What becomes of what is at the name already.
    enum class Existing {
        // The program's own file: whatever is at the name (a file, a link, ...) is replaced by a
        // new regular file with the usual permissions under the umask. A link is never followed,
        // and nothing is taken over from what is replaced.
        Replace,
        // The user's file, as an ordinary save treats it: a link is written through to its
        // target (but one that another user planted in a shared folder such as /tmp is
        // refused), a file the user may not write is refused and left as it is, and a replaced
        // file keeps its permission bits, though never set-user-ID, set-group-ID or sticky, its
        // group and its access control list, or its lack of one (where the user may not give it
        // that group or that list, the group it gets, and whoever a list names, have no
        // permissions). A new file gets the usual permissions under the umask.
        Update,
    };

    // 0 when the file now holds exactly these bytes, otherwise the system's error number.
    static int write(const QString& path, const char* data, qsizetype size, Existing existing);
};
