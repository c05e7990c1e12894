#include "io/AtomicFile.h"

#include "io/ReplacedFiles.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Links followed before a chain of them counts as a loop, as the system counts.
constexpr int MaxLinks = 40;
constexpr mode_t PermissionBits = 0777;
constexpr mode_t NewFileMode = 0666;
// A new file's own name while it has one: ".vistrel-<process>-<number>.tmp".
constexpr char DraftPrefix[] = ".vistrel-";
constexpr char DraftSuffix[] = ".tmp";

// The folder part of a path: "." when it has none.
QByteArray folderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) {
        return QByteArrayLiteral(".");
    }
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// The last part of a path, its name inside its folder.
QByteArray nameOf(const QByteArray& path) {
    return path.mid(path.lastIndexOf('/') + 1);
}

// Whether a link in `folder` that `linkOwner` owns may be followed. In a folder that is sticky
// and writable by everyone, such as /tmp, another user could plant a link there to one of this
// user's files; like the system's own link protection, only this user's links and the folder
// owner's are followed there.
bool mayFollow(const QByteArray& folder, uid_t linkOwner) {
    if (linkOwner == ::geteuid()) {
        return true;
    }
    struct stat info {};
    if (::stat(folder.constData(), &info) != 0) {
        return false;
    }
    constexpr mode_t Shared = S_ISVTX | S_IWOTH;
    return (info.st_mode & Shared) != Shared || info.st_uid == linkOwner;
}

// Follows `path` through symbolic links to the file they lead to, which need not exist yet.
int followLinks(QByteArray& path) {
    for (int depth = 0; depth < MaxLinks; ++depth) {
        struct stat info {};
        if (::lstat(path.constData(), &info) != 0) {
            return errno == ENOENT ? 0 : errno;
        }
        if (!S_ISLNK(info.st_mode)) {
            return 0;
        }
        if (!mayFollow(folderOf(path), info.st_uid)) {
            return EACCES;
        }
        char target[PATH_MAX];
        const ssize_t length = ::readlink(path.constData(), target, sizeof target);
        if (length < 0) {
            return errno;
        }
        if (size_t(length) == sizeof target) {
            return ENAMETOOLONG;
        }
        const QByteArray next(target, length);
        path = next.startsWith('/') ? next : folderOf(path) + '/' + next;
    }
    return ELOOP;
}

bool isNumber(QByteArrayView text) {
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The process that gave a new file its name, from the name: 0 when it is not one of ours.
pid_t draftWriter(const char* name) {
    const QByteArrayView text(name);
    const qsizetype prefix = qsizetype(sizeof DraftPrefix) - 1;
    const qsizetype suffix = qsizetype(sizeof DraftSuffix) - 1;
    if (text.size() <= prefix + suffix || !text.startsWith(DraftPrefix) ||
        !text.endsWith(DraftSuffix)) {
        return 0;
    }
    const QByteArrayView middle = text.sliced(prefix, text.size() - prefix - suffix);
    const qsizetype dash = middle.indexOf('-');
    if (dash <= 0 || !isNumber(middle.first(dash)) || !isNumber(middle.sliced(dash + 1))) {
        return 0;
    }
    bool ok = false;
    const int writer = middle.first(dash).toByteArray().toInt(&ok);
    return ok && writer > 0 ? pid_t(writer) : 0;
}

// Whether the process `writer` has ended. A writer's file exists for a moment before the
// writer holds it locked, so an unlocked file of a living writer may be one it is about to
// write (a second Vistrel saving into the same folder).
bool hasEnded(pid_t writer) {
    return ::kill(writer, 0) != 0 && errno == ESRCH;
}

// Removes from `folder` the named new files of writers that died before they finished: files
// with a name only this class gives, of this user, whose writer has ended and that no living
// writer holds locked.
void removeAbandoned(const QByteArray& folder) {
    DIR* dir = ::opendir(folder.constData());
    if (dir == nullptr) {
        return;
    }
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const pid_t writer = draftWriter(entry->d_name);
        if (writer == 0 || !hasEnded(writer)) {
            continue;
        }
        const int fd = ::openat(dirFd, entry->d_name,
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        struct stat held {};
        struct stat named {};
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
            ::unlinkat(dirFd, entry->d_name, 0);
        }
        ::close(fd);
    }
    ::closedir(dir);
}

// A name for a new file in a folder that no other writer uses at the same time.
QByteArray draftName() {
    static unsigned counter = 0;
    return DraftPrefix + QByteArray::number(::getpid()) + '-' + QByteArray::number(++counter) +
           DraftSuffix;
}

// A new named file in the folder `dirFd` with the permission bits `mode`, for a file system
// without unnamed ones; -1 with errno set.
int createNamed(int dirFd, QByteArray& name, mode_t mode) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = draftName();
        const int fd =
            ::openat(dirFd, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

// An unnamed file is given its name through its entry in /proc. Without /proc it could be named
// only by linking its descriptor, which before Linux 6.10 only a privileged process may do: a
// file that might never get a name is not made at all there.
bool canNameUnnamed() {
    return ::access("/proc/self/fd", F_OK) == 0;
}

// Gives the unnamed file `fd` the name `name` in the folder `dirFd`, which must be free: 0 or the
// error number (EEXIST when the name is taken).
int nameUnnamed(int fd, int dirFd, const QByteArray& name) {
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    return ::linkat(AT_FDCWD, self.constData(), dirFd, name.constData(), AT_SYMLINK_FOLLOW) == 0
               ? 0
               : errno;
}

int writeAll(int fd, const char* data, qsizetype size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            return errno;
        }
        if (written == 0) {
            return EIO;
        }
        data += written;
        size -= written;
    }
    return 0;
}

// Puts the complete new file `fd` in place at `name` in the folder `dirFd`. An unnamed file takes
// a free name directly; otherwise the file gets (or has) a name of its own that is renamed over
// the target. `draft` is that own name, if any, and is empty again once nothing has it.
int putInPlace(int fd, bool unnamed, QByteArray& draft, int dirFd, const QByteArray& name) {
    if (unnamed) {
        struct stat info {};
        if (::fstatat(dirFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 &&
            errno == ENOENT) {
            const int error = nameUnnamed(fd, dirFd, name);
            if (error != EEXIST) {
                return error;
            }
        }
        int error = EEXIST;
        for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
            draft = draftName();
            error = nameUnnamed(fd, dirFd, draft);
        }
        if (error != 0) {
            draft.clear();
            return error;
        }
    }
    // The file that loses its name is let go of elsewhere: freeing its blocks would keep the
    // writer waiting as long again as the write did.
    const int replaced = ReplacedFiles::hold(dirFd, name.constData());
    const int error =
        ::renameat(dirFd, draft.constData(), dirFd, name.constData()) == 0 ? 0 : errno;
    ReplacedFiles::release(replaced);
    if (error != 0) {
        return error;
    }
    draft.clear();
    return 0;
}

// What a user's file that is replaced hands on to the new file.
struct Kept {
    int permissions = -1; // -1: there is no such file, the new file is made as usual
    gid_t group = 0;
    // Its access control list in the system's form; empty when its permission bits say all.
    QByteArray accessList;
};

constexpr char AccessListName[] = "system.posix_acl_access";

QByteArray accessListOf(const QByteArray& target) {
    for (;;) {
        const ssize_t size = ::getxattr(target.constData(), AccessListName, nullptr, 0);
        if (size <= 0) {
            return {};
        }
        QByteArray list(qsizetype(size), Qt::Uninitialized);
        const ssize_t got =
            ::getxattr(target.constData(), AccessListName, list.data(), size_t(size));
        if (got >= 0) {
            list.truncate(qsizetype(got));
            return list;
        }
        if (errno != ERANGE) {
            return {};
        }
    }
}

// What a user's file at `target` hands on, nothing for a new file; `error` tells why the file
// may not be written.
Kept keptProtection(const QByteArray& target, int& error) {
    Kept kept;
    struct stat info {};
    if (::stat(target.constData(), &info) != 0) {
        error = errno == ENOENT ? 0 : errno;
        return kept;
    }
    kept.permissions = int(info.st_mode & PermissionBits);
    kept.group = info.st_gid;
    kept.accessList = accessListOf(target);
    if (S_ISDIR(info.st_mode)) {
        error = EISDIR;
    } else if (!S_ISREG(info.st_mode)) {
        // A device or a pipe would be written into, not replaced.
        error = EINVAL;
    } else if (::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0) {
        error = errno;
    }
    return kept;
}

// Gives the new file `fd` the access list `list`, or takes away the one that the folder gave it
// when `list` is empty: whether it now has exactly that list.
bool takeAccessList(int fd, const QByteArray& list) {
    if (list.isEmpty()) {
        // A file system may refuse the removal of a list that the file does not have.
        return ::fremovexattr(fd, AccessListName) == 0 ||
               (::fgetxattr(fd, AccessListName, nullptr, 0) < 0 &&
                (errno == ENODATA || errno == EOPNOTSUPP));
    }
    return ::fsetxattr(fd, AccessListName, list.constData(), size_t(list.size()), 0) == 0;
}

// Gives the new file `fd` the permission bits, the group and the access list of the file it
// replaces. Where the user may not give it that group or that list, the group that it has
// instead, and every user and group that a list names, get no permissions (with a list, the
// group's permission bits are the most that any of them gets), so that the replaced file's
// content is not opened to other users.
int keepProtection(int fd, const Kept& kept) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return errno;
    }
    auto permissions = mode_t(kept.permissions);
    if (info.st_gid != kept.group && ::fchown(fd, uid_t(-1), kept.group) != 0) {
        permissions &= ~mode_t(S_IRWXG);
    }
    if (!takeAccessList(fd, kept.accessList)) {
        permissions &= ~mode_t(S_IRWXG);
    }
    return ::fchmod(fd, permissions) == 0 ? 0 : errno;
}

// Writes the new file into the folder `dirFd` and puts it in place at `name`, with what a
// replaced file hands on.
int writeInFolder(int dirFd, const QByteArray& name, const char* data, qsizetype size,
                  const Kept& kept) {
    QByteArray draft;
    // A file that takes over what a replaced one hands on is the user's alone until it has it:
    // a named new file may be opened by anyone its permissions let in at the moment it appears,
    // and what is opened stays open to be read once the picture is in it.
    const mode_t mode = kept.permissions >= 0 ? S_IRUSR | S_IWUSR : NewFileMode;
    const bool tryUnnamed = canNameUnnamed();
    int fd = tryUnnamed ? ::openat(dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode) : -1;
    const bool unnamed = fd >= 0;
    if (!unnamed && (!tryUnnamed || errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        fd = createNamed(dirFd, draft, mode);
    }
    if (fd < 0) {
        return errno;
    }
    // The lock tells a later cleanup that this file's writer lives; a second descriptor holds
    // it, so that the first can be closed (and report a late write error) before the rename.
    ::flock(fd, LOCK_EX);
    const int holder = ::dup(fd);
    int error = holder < 0 ? errno : 0;
    if (error == 0 && kept.permissions >= 0) {
        error = keepProtection(fd, kept);
    }
    if (error == 0) {
        error = writeAll(fd, data, size);
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0) {
        error = putInPlace(holder, unnamed, draft, dirFd, name);
    }
    if (!draft.isEmpty()) {
        ::unlinkat(dirFd, draft.constData(), 0);
    }
    if (holder >= 0) {
        ::close(holder);
    }
    return error;
}

} // namespace

int AtomicFile::write(const QString& path, const char* data, qsizetype size, Existing existing) {
    QByteArray target = QFile::encodeName(path);
    if (target.isEmpty()) {
        return ENOENT;
    }
    Kept kept;
    if (existing == Existing::Update) {
        int error = followLinks(target);
        if (error == 0) {
            kept = keptProtection(target, error);
        }
        if (error != 0) {
            return error;
        }
    }
    const QByteArray folder = folderOf(target);
    removeAbandoned(folder);
    // Files are named relative to the folder, so that a new file's own name fits wherever the
    // target's full path does, also one as long as a path can be.
    const int dirFd = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        return errno;
    }
    const quint64 letGoBefore = ReplacedFiles::letGo();
    int error = writeInFolder(dirFd, nameOf(target), data, size, kept);
    // The room that a full disk lacked may be that of a file replaced a moment ago: one not yet
    // let go of, or one let go of while the write ran, after it had met the full disk.
    if (error == ENOSPC || error == EDQUOT) {
        ReplacedFiles::settle();
        if (ReplacedFiles::letGo() != letGoBefore) {
            error = writeInFolder(dirFd, nameOf(target), data, size, kept);
        }
    }
    ::close(dirFd);
    return error;
}
