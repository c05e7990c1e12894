/*
 * Chains the system calls of a whole-file replacement: one success flag gathers permissions, data,
 * close and rename, and decides whether the temporary file is removed.
 */
#include "framework/AtomicFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opens a new, unique file beside `target`; -1 when the folder takes none.
int createBeside(const QByteArray& target, QByteArray& name) {
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        name =
            target + ".tmp-" + QByteArray::number(::getpid()) + "-" + QByteArray::number(++counter);
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name already taken earns another try; other errors, such as a missing folder, end
        // the search at once.
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

bool writeAll(int fd, const char* data, qsizetype size) {
    while (size > 0) {
        // write() may take fewer bytes than asked, so the loop sends the rest.
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

} // namespace

bool AtomicFile::write(const QString& path, const char* data, qsizetype size) {
    const QByteArray target = QFile::encodeName(path);
    QByteArray temporary;
    const int fd = createBeside(target, temporary);
    if (fd < 0) {
        return false;
    }
    // A file that is replaced keeps its permissions.
    struct stat existing {};
    bool ok =
        ::stat(target.constData(), &existing) != 0 || ::fchmod(fd, existing.st_mode & 07777) == 0;
    ok = writeAll(fd, data, size) && ok;
    // close() stands left of && so that the descriptor is released even after a failed step; its
    // own failure also prevents the rename.
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.constData(), target.constData()) == 0;
    if (!ok) {
        ::unlink(temporary.constData());
    }
    return ok;
}
