#pragma once
#include <QString>
#include <cstdint>

// What a file looks like on disk at one moment: whether it exists, which file it is and when it
// was last written. Comparing two stamps tells whether the file was written in between.
class FileStamp {
public:
    static FileStamp of(const QString& path);

    bool exists() const { return m_exists; }
    // True when this stamp, taken later, shows the file written after `earlier` was taken.
    bool writtenAfter(const FileStamp& earlier) const;

private:
    bool m_exists = false;
    std::uint64_t m_device = 0;
    std::uint64_t m_inode = 0;
    std::int64_t m_modifiedNs = 0;
    std::int64_t m_changedNs = 0;
    std::int64_t m_size = 0;
};
