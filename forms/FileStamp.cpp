#include "forms/FileStamp.h"

#include <QFile>
#include <sys/stat.h>

FileStamp FileStamp::Of(const QString& path) {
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

bool FileStamp::WrittenSince(const FileStamp& later) const {
    if (!later.m_exists) {
        return false;
    }
    // A picture is written to a new file that replaces the old one, and even a rewrite in
    // place moves the change time on.
    return !m_exists || later.m_device != m_device || later.m_inode != m_inode ||
           later.m_modifiedNs != m_modifiedNs || later.m_changedNs != m_changedNs ||
           later.m_size != m_size;
}
