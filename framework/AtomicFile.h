#pragma once
#include <QString>

// Replaces a file as a whole: the bytes go to a new file in the same folder, which is then
// renamed over the old one. The named file is therefore either the complete new content or
// what it was before, and a failed write leaves nothing behind. Unlike QSaveFile it does not
// force the data to disk before the rename, which would cost more than the write itself for a
// picture of a few megabytes.
class AtomicFile {
public:
    // True when the file now holds exactly these bytes.
    static bool write(const QString& path, const char* data, qsizetype size);
};
