/*
 * Each query reads the process's text files under /proc afresh and parses them. A file that cannot
 * be opened reads as empty, so a process that has gone gives an empty result or false instead of
 * an error.
 */
#include "ProcessStatus.h"

#include <QDir>
#include <QFile>

#include <cstring>

namespace {

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

QSet<int> ProcessStatus::signalSet(qint64 pid, const char* field) {
    QSet<int> numbers;
    for (const QByteArray& line :
         contents(QStringLiteral("/proc/%1/status").arg(pid)).split('\n')) {
        if (line.startsWith(field)) {
            // The mask is hexadecimal, with signal n at bit n - 1: 4002 has bits 1 and 14 set,
            // which gives signals 2 and 15.
            const quint64 mask =
                line.mid(qsizetype(std::strlen(field))).trimmed().toULongLong(nullptr, 16);
            for (int number = 1; number <= 64; ++number) {
                if ((mask >> (number - 1)) & 1U) {
                    numbers.insert(number);
                }
            }
        }
    }
    return numbers;
}

QList<qint64> ProcessStatus::children(qint64 pid) {
    QList<qint64> found;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    // Children are listed per thread, so the lists of all the threads are joined.
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        for (const QByteArray& number :
             contents(tasks.filePath(task + QStringLiteral("/children"))).split(' ')) {
            bool isNumber = false;
            const qint64 child = number.trimmed().toLongLong(&isNumber);
            // The piece after a trailing space is no number and is dropped.
            if (isNumber) {
                found << child;
            }
        }
    }
    return found;
}

QString ProcessStatus::name(qint64 pid) {
    return QString::fromLocal8Bit(contents(QStringLiteral("/proc/%1/comm").arg(pid)).trimmed());
}

bool ProcessStatus::running(qint64 pid) {
    // "pid (name) state ...": the state follows the last parenthesis.
    const QByteArray stat = contents(QStringLiteral("/proc/%1/stat").arg(pid));
    // A name may itself hold parentheses: in "12 (a) b) S 1" the last one leads to S.
    const qsizetype nameEnd = stat.lastIndexOf(')');
    if (nameEnd < 0 || nameEnd + 2 >= stat.size()) {
        return false;
    }
    const char state = stat[nameEnd + 2];
    return state != 'Z' && state != 'X';
}
