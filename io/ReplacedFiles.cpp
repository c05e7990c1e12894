#include "io/ReplacedFiles.h"

#include <QThreadPool>

#include <atomic>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Beyond this many files waiting to be let go of, a writer lets go of its own at once: a
// machine too busy to give the releasing thread any time does not pile up descriptors, nor
// the room of the files they hold.
constexpr int MostWaiting = 8;

// One thread, so that files are let go of in the order they were replaced. It runs at the
// program's own priority: freeing a file's blocks holds a handle on the file system's journal,
// and a thread that only ran when the processor was idle would, on a busy machine, hold up
// every write that waits for that journal, the next snapshot's too. It ends when it has been
// idle for a while, and the program's end waits for what it still holds.
class ReleasingThread : public QThreadPool {
public:
    ReleasingThread() { setMaxThreadCount(1); }
    // A process forked from this one has no such thread, only a copy of its state, perhaps
    // taken while the thread held its lock: there a writer lets go of its own files.
    bool ours() const { return ::getpid() == m_process; }
    std::atomic<int> waiting = 0;
    std::atomic<quint64> letGo = 0;

private:
    const pid_t m_process = ::getpid();
};

ReleasingThread& releasing() {
    static ReleasingThread thread;
    return thread;
}

} // namespace

int ReplacedFiles::hold(int dirFd, const char* name) {
    // A path descriptor holds the file without opening it for reading: it needs no permission
    // to read, opens no pipe or device, and follows no link.
    return ::openat(dirFd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
}

void ReplacedFiles::release(int fd) {
    if (fd < 0) {
        return;
    }
    ReleasingThread& thread = releasing();
    const auto letGoOf = [fd, &thread] {
        ::close(fd);
        ++thread.letGo;
    };
    if (!thread.ours()) {
        letGoOf();
        return;
    }
    if (thread.waiting.fetch_add(1) >= MostWaiting) {
        letGoOf();
        --thread.waiting;
        return;
    }
    thread.start([letGoOf, &thread] {
        letGoOf();
        --thread.waiting;
    });
}

quint64 ReplacedFiles::letGo() {
    return releasing().letGo;
}

void ReplacedFiles::settle() {
    ReleasingThread& thread = releasing();
    if (thread.ours()) {
        thread.waitForDone();
    }
}
