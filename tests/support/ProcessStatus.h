#pragma once
#include <QList>
#include <QSet>
#include <QString>

// Another process as the system accounts for it (/proc): for tests that run the program itself.
class ProcessStatus {
public:
    // The signals in the set `field` ("SigCgt:", the caught ones; "SigIgn:", the ignored ones)
    // of process `pid`; empty once it has ended.
    static QSet<int> signalSet(qint64 pid, const char* field);
    // The processes that `pid`'s threads started and that have not been waited for.
    static QList<qint64> children(qint64 pid);
    // The process's name, as the system shortens it (15 bytes); empty once it has gone.
    static QString name(qint64 pid);
    // Whether the process still runs: it exists and has not ended as a zombie.
    static bool running(qint64 pid);
};
