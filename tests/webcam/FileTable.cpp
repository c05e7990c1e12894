#include "FileTable.h"

#include "OpenFile.h"

#include <mutex>

FileTable& FileTable::instance() {
    // Never destroyed: descriptors are still closed while the process's statics are destroyed.
    static auto* table = new FileTable;
    return *table;
}

void FileTable::add(int fd, std::shared_ptr<OpenFile> file) {
    std::unique_lock lock(m_mutex);
    m_files[fd] = std::move(file);
    m_count = m_files.size();
}

std::shared_ptr<OpenFile> FileTable::find(int fd) const {
    if (m_count == 0) {
        return nullptr;
    }
    std::shared_lock lock(m_mutex);
    const auto found = m_files.find(fd);
    return found == m_files.end() ? nullptr : found->second;
}

void FileTable::remove(int fd) {
    if (m_count == 0) {
        return;
    }
    std::shared_ptr<OpenFile> ending; // released outside the lock: its end may take a while
    {
        std::unique_lock lock(m_mutex);
        const auto found = m_files.find(fd);
        if (found == m_files.end()) {
            return;
        }
        ending = std::move(found->second);
        m_files.erase(found);
        m_count = m_files.size();
    }
}
