#include "shell/TerminationSignals.h"

#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr std::array Requests{SIGTERM, SIGHUP, SIGINT};

// One of the program's few globals: where a signal handler reports a request, the write end of a
// pipe that the main thread reads. A handler can reach nothing but a global, and may do almost
// nothing else safely; it runs on whichever thread the signal finds, GStreamer's included, while
// the main thread may be taking the pipe down, so it is read and changed only as a whole.
std::atomic<int> requestWriteEnd{-1};
static_assert(std::atomic<int>::is_always_lock_free,
              "a signal handler uses only lock-free atomics");

} // namespace

TerminationSignals::TerminationSignals() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        m_failure = QStringLiteral("cannot catch the system's requests to end the program: %1")
                        .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    m_readEnd = ends[0];
    requestWriteEnd.store(ends[1]);
    for (const int number : Requests) {
        struct sigaction current {};
        if (::sigaction(number, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) {
            continue; // ignored on purpose by whoever started the program
        }
        struct sigaction handler {};
        handler.sa_handler = &TerminationSignals::onSignal;
        sigemptyset(&handler.sa_mask);
        // The first request is handled here; the handler then gives way to the default, which
        // ends the program at once should another request come.
        handler.sa_flags = SA_RESTART | SA_RESETHAND;
        ::sigaction(number, &handler, nullptr);
    }
}

TerminationSignals::~TerminationSignals() {
    if (m_readEnd < 0) {
        return;
    }
    for (const int number : Requests) {
        struct sigaction current {};
        if (::sigaction(number, nullptr, &current) == 0 &&
            current.sa_handler == &TerminationSignals::onSignal) {
            ::signal(number, SIG_DFL);
        }
    }
    m_notifier.reset();
    // A handler that runs meanwhile finds no descriptor rather than one reused since.
    ::close(requestWriteEnd.exchange(-1));
    ::close(m_readEnd);
}

bool TerminationSignals::pending() const {
    if (m_readEnd < 0) {
        return false;
    }
    pollfd request{m_readEnd, POLLIN, 0};
    return ::poll(&request, 1, 0) == 1;
}

void TerminationSignals::answerWith(std::function<void()> terminate) {
    if (m_readEnd < 0) {
        return;
    }
    m_terminate = std::move(terminate);
    m_notifier = std::make_unique<QSocketNotifier>(m_readEnd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &TerminationSignals::onRequest);
}

bool TerminationSignals::answerPending() {
    if (!pending()) {
        return false;
    }
    // Without an answer yet the request stays for the one that comes.
    if (m_terminate) {
        onRequest();
    }
    return true;
}

void TerminationSignals::onSignal(int number) {
    const int savedErrno = errno;
    const char request = char(number);
    const int writeEnd = requestWriteEnd.load();
    if (writeEnd >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(writeEnd, &request, 1);
    }
    errno = savedErrno;
}

void TerminationSignals::onRequest() {
    char requests[16];
    while (::read(m_readEnd, requests, sizeof requests) > 0) {
    }
    if (m_terminate) {
        std::exchange(m_terminate, {})();
    }
}
