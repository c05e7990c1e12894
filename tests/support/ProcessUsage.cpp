#include "ProcessUsage.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <sys/resource.h>

namespace {

int entries(const QString& folder) {
    return int(
        QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
}

} // namespace

double ProcessUsage::cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

qint64 ProcessUsage::residentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    static const QRegularExpression Line(QStringLiteral("^VmRSS:\\s+(\\d+) kB"),
                                         QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = Line.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

int ProcessUsage::openFiles() {
    // Less the descriptor that lists the folder.
    return entries(QStringLiteral("/proc/self/fd")) - 1;
}

int ProcessUsage::threads() {
    return entries(QStringLiteral("/proc/self/task"));
}
