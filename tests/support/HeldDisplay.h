#pragma once
#include <QProcess>
#include <QString>

#include <atomic>
#include <thread>

// An X11 display that holds a program while it connects: a private X server (Xvfb) behind a
// display number of its own, whose first connection reaches the server only once released. A
// test starts the program on display(), waits for connected(), does what it wants done while the
// program is still connecting to its display, and then release()s it. The connection is passed
// on as bytes: the program must not send descriptors over it (Qt: QT_XCB_NO_MITSHM=1).
class HeldDisplay {
public:
    HeldDisplay();
    ~HeldDisplay();
    HeldDisplay(const HeldDisplay&) = delete;
    HeldDisplay& operator=(const HeldDisplay&) = delete;

    // Why the display could not be set up, or empty.
    QString failure() const { return m_failure; }
    // The DISPLAY that reaches it, ":<number>".
    QString display() const;
    // Whether a program has connected.
    bool connected() const { return m_connected; }
    // Lets the connection through to the server.
    void release();

private:
    bool startServer();
    bool listen();
    void relay();
    // Waits until `fd` can be read or the thread is woken; false when it is to stop.
    bool waitFor(int fd);
    void pass(int program, int server);

    QProcess m_server;
    QString m_serverSocket;
    QString m_failure;
    int m_number = -1;
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_released{false};
    std::atomic<bool> m_stopping{false};
    std::thread m_relay;
};
