/*
 * Reads the process's clocks and counters from the system and reduces repeated runs to one figure.
 * Nothing is kept between calls: CPU time and faults are running totals, so a cost is the
 * difference between two readings.
 */
#include "Measure.h"

#include <QFile>

#include <algorithm>
#include <ctime>
#include <sys/resource.h>

double Measure::cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return double(t.tv_sec) + double(t.tv_usec) * 1e-6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

qint64 Measure::minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

double Measure::wallSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

qint64 Measure::realtimeNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

qint64 Measure::statusKilobytes(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    // The colon keeps a field from matching a longer name. For "VmRSS:   5120 kB" the rest trims
    // to "5120 kB", and its first word gives 5120.
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix)) {
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return -1;
}

// Sorts its own copy. 4, 1, 3, 2 gives 2.5; an empty list gives 0, which Report::ratio takes as
// not measured.
double Measure::median(QList<double> values) {
    if (values.isEmpty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

int Measure::repetitions(int fallback) {
    bool ok = false;
    const int asked = qEnvironmentVariableIntValue("BENCH_REPS", &ok);
    return ok && asked > 0 ? asked : fallback;
}
