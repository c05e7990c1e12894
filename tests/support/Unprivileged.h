#pragma once

// Makes file permissions apply to the test although it runs as root: for the guard's lifetime
// the process's effective user is an unprivileged one. Does nothing for a test that is not
// root to begin with.
class Unprivileged {
public:
    Unprivileged();
    ~Unprivileged();
    Unprivileged(const Unprivileged&) = delete;
    Unprivileged& operator=(const Unprivileged&) = delete;

    // Whether permissions now apply (the effective user is not root).
    static bool effective();

private:
    bool m_switched;
};
