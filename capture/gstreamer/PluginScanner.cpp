#include "capture/gstreamer/PluginScanner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <csignal>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// Whether `executable` is GStreamer's plugin scanner: the installed one, or the one that
// GStreamer's environment names instead.
bool isScanner(const QString& executable) {
    if (executable.isEmpty()) {
        return false;
    }
    if (QFileInfo(executable).fileName() == QLatin1String("gst-plugin-scanner")) {
        return true;
    }
    for (const char* name : {"GST_PLUGIN_SCANNER_1_0", "GST_PLUGIN_SCANNER"}) {
        const QString chosen = qEnvironmentVariable(name);
        if (!chosen.isEmpty() && QFileInfo(chosen).canonicalFilePath() == executable) {
            return true;
        }
    }
    return false;
}

// The processes that the threads of this process started and that have not been waited for.
QList<pid_t> children() {
    QList<pid_t> found;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile list(tasks.filePath(task + QStringLiteral("/children")));
        if (!list.open(QIODevice::ReadOnly)) {
            continue;
        }
        for (const QByteArray& number : list.readAll().split(' ')) {
            bool isNumber = false;
            const pid_t pid = number.trimmed().toInt(&isNumber);
            if (isNumber) {
                found << pid;
            }
        }
    }
    return found;
}

// The parent of process `pid`, from the system's account of it; -1 when it has none to tell.
pid_t parentOf(pid_t pid) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    // "pid (name) state ppid ...": the name may hold spaces and parentheses, the rest does not.
    const QByteArray stat = file.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 1).simplified().split(' ');
    bool isNumber = false;
    const pid_t parent = fields.size() > 1 ? fields[1].toInt(&isNumber) : -1;
    return isNumber ? parent : -1;
}

} // namespace

void PluginScanner::endChildren() {
    for (const pid_t child : children()) {
        // A handle on the process itself: a number reused since the listing is not signalled.
        // (glibc 2.36's <sys/pidfd.h> declares its wrappers without C linkage for C++.)
        const int process = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
        if (process < 0) {
            continue; // ended and waited for meanwhile
        }
        if (parentOf(child) == ::getpid() &&
            isScanner(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(child)))) {
            ::syscall(SYS_pidfd_send_signal, process, SIGKILL, nullptr, 0);
        }
        ::close(process);
    }
}
