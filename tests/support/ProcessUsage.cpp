/*
 * Takes its figures from getrusage() and from /proc/self, where sizes are read from the status
 * file and descriptors and threads are counted as folder entries.
 */
#include "ProcessUsage.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <sys/resource.h>

namespace {

// QDir::System keeps entries whose link leads to no file, as those of pipes and sockets do.
int entries(const QString& folder) {
    return int(
        QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
}

// A "<name>: <n> kB" line of /proc/self/status, or -1.
qint64 statusKb(const QString& name) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    // With the multiline option ^ matches at each line's start, so "VmRSS:   5120 kB" within the
    // text gives 5120.
    const QRegularExpression line(QStringLiteral("^%1:\\s+(\\d+) kB").arg(name),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

} // namespace

double ProcessUsage::cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Microseconds become a fraction: 2 s and 500000 µs give 2.5.
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

qint64 ProcessUsage::residentKb() {
    return statusKb(QStringLiteral("VmRSS"));
}

qint64 ProcessUsage::peakResidentKb() {
    return statusKb(QStringLiteral("VmHWM"));
}

// Writing 5 to this file sets VmHWM back to the present size.
bool ProcessUsage::resetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

int ProcessUsage::openFiles() {
    // Less the descriptor that lists the folder.
    return entries(QStringLiteral("/proc/self/fd")) - 1;
}

int ProcessUsage::threads() {
    return entries(QStringLiteral("/proc/self/task"));
}
