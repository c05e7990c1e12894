/*
 * Puts a listening socket in front of a private Xvfb and carries one client connection between the
 * two. The constructor starts the server, binds the socket and only then starts the relay thread,
 * which accepts a client, waits for the release and copies bytes both ways. The owner steers that
 * thread through two atomic flags and a pipe: it sets a flag first and then writes a byte, so that
 * a blocked poll() returns and the thread finds the flag already set.
 */
#include "HeldDisplay.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// An X server's socket for display `number` in the abstract namespace, where X clients look
// first: no file to leave behind, and a number in use elsewhere cannot be bound.
sockaddr_un abstractDisplay(int number) {
    // The zeroed bytes matter: the first byte of sun_path stays 0, which marks an abstract name,
    // and the name copied in after it stays terminated for strlen().
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QByteArrayLiteral("/tmp/.X11-unix/X") + QByteArray::number(number);
    std::memcpy(address.sun_path + 1, name.constData(), size_t(name.size()));
    return address;
}

// One write() may take only part of the data, so it goes on from where the last one ended; an
// interrupted call is repeated, and other failures give false.
bool writeAll(int fd, const char* data, ssize_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

} // namespace

HeldDisplay::HeldDisplay() {
    if (::pipe2(m_wake, O_CLOEXEC) != 0) {
        m_failure = QStringLiteral("pipe: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    // The thread starts only when both steps succeeded; otherwise m_failure holds the reason and
    // m_relay stays unjoinable, which the destructor checks.
    if (startServer() && listen()) {
        m_relay = std::thread([this] { relay(); });
    }
}

HeldDisplay::~HeldDisplay() {
    m_stopping = true;
    if (m_wake[1] >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(m_wake[1], "x", 1);
    }
    // The thread polls these descriptors, so it has to end before they are closed.
    if (m_relay.joinable()) {
        m_relay.join();
    }
    for (const int fd : {m_listener, m_wake[0], m_wake[1]}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(30000)) {
            m_server.kill();
            m_server.waitForFinished(30000);
        }
    }
}

QString HeldDisplay::display() const {
    return QStringLiteral(":%1").arg(m_number);
}

void HeldDisplay::release() {
    m_released = true;
    [[maybe_unused]] const ssize_t written = ::write(m_wake[1], "x", 1);
}

bool HeldDisplay::startServer() {
    // The server picks a free display number and writes it on its output once it listens.
    m_server.start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                    QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                    QStringLiteral("1024x768x24")});
    QByteArray number;
    // The number may arrive in pieces, so reading goes on to the line's end. The wait also ends
    // when the server exits or stays silent for 60 seconds; what was read then fails the number
    // check below if it is empty.
    while (!number.endsWith('\n') && m_server.waitForReadyRead(60000)) {
        number += m_server.readAllStandardOutput();
    }
    bool isNumber = false;
    const int server = number.trimmed().toInt(&isNumber);
    if (!isNumber) {
        m_failure = QStringLiteral("Xvfb did not start: %1")
                        .arg(QString::fromLocal8Bit(m_server.readAllStandardError()));
        return false;
    }
    m_serverSocket = QStringLiteral("/tmp/.X11-unix/X%1").arg(server);
    return true;
}

bool HeldDisplay::listen() {
    m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0) {
        m_failure = QStringLiteral("socket: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // Far above the numbers that X servers take from 0 up and xvfb-run from 99 down.
    for (int number = 3000; number < 4000; ++number) {
        const sockaddr_un address = abstractDisplay(number);
        // Every byte within the length belongs to an abstract name, so the length stops at the
        // last character: for 3000, the 2 bytes before sun_path, the leading zero and 20
        // characters make 23. With the full structure size, clients would look for a different
        // name.
        const auto size =
            socklen_t(offsetof(sockaddr_un, sun_path) + 1 + std::strlen(address.sun_path + 1));
        // A failed bind leaves the socket unbound, so the same descriptor can try the next number.
        if (::bind(m_listener, reinterpret_cast<const sockaddr*>(&address), size) == 0 &&
            ::listen(m_listener, 4) == 0) {
            m_number = number;
            return true;
        }
    }
    m_failure = QStringLiteral("no free display number");
    return false;
}

bool HeldDisplay::waitFor(int fd) {
    // poll() passes over a negative descriptor: with none, only a wake-up ends the wait.
    std::array<pollfd, 2> fds{{{fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}}};
    while (!m_stopping) {
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (fds[1].revents != 0) {
            char drained[16];
            // The byte is taken out of the pipe, or the next poll() would return at once.
            [[maybe_unused]] const ssize_t read = ::read(m_wake[0], drained, sizeof drained);
            // Without a descriptor the wake-up is what the caller waited for; with one, the loop
            // checks the stop flag and goes on waiting.
            if (fd < 0) {
                return !m_stopping;
            }
        }
        if (fds[0].revents != 0) {
            return true;
        }
    }
    return false;
}

void HeldDisplay::relay() {
    if (!waitFor(m_listener)) {
        return;
    }
    const int program = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (program < 0) {
        return;
    }
    m_connected = true;
    // The flag decides, not the byte: a release() made before the program connected had its byte
    // drained by the first wait, and this loop is then skipped.
    while (!m_released && !m_stopping) {
        waitFor(-1);
    }
    const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = m_serverSocket.toLocal8Bit();
    // Unlike the listener's name, this is a path in the file system, so it starts at the first
    // byte of sun_path.
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    if (!m_stopping && server >= 0 &&
        ::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        pass(program, server);
    }
    if (server >= 0) {
        ::close(server);
    }
    ::close(program);
}

void HeldDisplay::pass(int program, int server) {
    std::array<pollfd, 3> fds{{{program, POLLIN, 0}, {server, POLLIN, 0}, {m_wake[0], POLLIN, 0}}};
    std::array<char, 65536> buffer{};
    while (!m_stopping) {
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (fds[2].revents != 0) {
            char drained[16];
            [[maybe_unused]] const ssize_t read = ::read(m_wake[0], drained, sizeof drained);
        }
        // Index 0 is the program and 1 the server, so 1 - from is always the opposite side.
        for (size_t from = 0; from < 2; ++from) {
            if (fds[from].revents == 0) {
                continue;
            }
            const ssize_t got = ::read(fds[from].fd, buffer.data(), buffer.size());
            if (got <= 0 || !writeAll(fds[1 - from].fd, buffer.data(), got)) {
                return; // one side has closed its end
            }
        }
    }
}
