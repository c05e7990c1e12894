#include "shell/FileDescriptors.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <utility>

namespace FileDescriptors {

QString reserve() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return {};
    }
    // A new descriptor takes the lowest free number below the soft limit: the limit that leaves
    // `Needed` numbers free is one past the number that makes them `Needed`.
    rlim_t number = 0;
    int available = 0;
    int availableNow = 0; // below the soft limit
    for (; number < limit.rlim_max && available < Needed; ++number) {
        if (::fcntl(static_cast<int>(number), F_GETFD) == -1 && errno == EBADF) {
            ++available;
            availableNow += number < limit.rlim_cur ? 1 : 0;
        }
    }
    if (availableNow == Needed) {
        return {};
    }
    if (available == Needed) {
        const rlim_t before = std::exchange(limit.rlim_cur, number);
        if (::setrlimit(RLIMIT_NOFILE, &limit) == 0) {
            return {};
        }
        limit.rlim_cur = before;
    }
    return QStringLiteral("too few file descriptors: Vistrel needs %1 besides those it was started "
                          "with, and the limit on open files (ulimit -n %2) leaves %3: %4")
        .arg(Needed)
        .arg(static_cast<qulonglong>(limit.rlim_cur))
        .arg(availableNow)
        .arg(QString::fromLocal8Bit(std::strerror(EMFILE)));
}

} // namespace FileDescriptors
