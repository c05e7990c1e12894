#include "forms/FileStamp.h"

#include <QFile>
#include <sys/stat.h>

FileStamp FileStamp::of(const QString& path) {
    FileStamp stamp;
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return stamp;
    }
    stamp.m_exists = true;
    stamp.m_device = info.st_dev;
    stamp.m_inode = info.st_ino;
    stamp.m_modifiedNs = std::int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    stamp.m_changedNs = std::int64_t(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    stamp.m_size = info.st_size;
    return stamp;
}

bool FileStamp::writtenAfter(const FileStamp& earlier) const {
    if (!m_exists) {
        return false;
    }
    // A picture is written to a new file that replaces the old one, and even a rewrite in
    // place moves the change time on.
    return !earlier.m_exists || m_device != earlier.m_device || m_inode != earlier.m_inode ||
           m_modifiedNs != earlier.m_modifiedNs || m_changedNs != earlier.m_changedNs ||
           m_size != earlier.m_size;
}
