#pragma once

#include <atomic>
#include <memory>
#include <shared_mutex>
#include <unordered_map>

class OpenFile;

// Which of the process's descriptors are open files of fake nodes. Every descriptor call of the
// process asks it, so the answer for a process without a fake node costs one atomic read.
class FileTable {
public:
    static FileTable& instance();

    void add(int fd, std::shared_ptr<OpenFile> file);
    // The open file behind `fd`, or null for any other descriptor.
    std::shared_ptr<OpenFile> find(int fd) const;
    // Forgets `fd`; the open file ends when its last descriptor goes.
    void remove(int fd);

private:
    mutable std::shared_mutex m_mutex;
    std::unordered_map<int, std::shared_ptr<OpenFile>> m_files;
    std::atomic<std::size_t> m_count{0};
};
