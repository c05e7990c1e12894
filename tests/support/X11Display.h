#pragma once
// A connection of the test's own to the X server in DISPLAY, to see windows as the window
// manager and the desktop see them: other processes' windows, their properties and frames.

#include <QByteArray>
#include <QList>
#include <QRect>
#include <optional>
#include <xcb/xcb.h>

class X11Display {
public:
    X11Display();
    ~X11Display();
    X11Display(const X11Display&) = delete;
    X11Display& operator=(const X11Display&) = delete;

    bool isOpen() const { return m_connection != nullptr; }

    // A property of a window as the server holds it; none when the window lacks it.
    std::optional<QByteArray> property(xcb_window_t window, const char* name);
    // The shown (mapped) top-level windows of process `pid`, found by their _NET_WM_PID.
    QList<xcb_window_t> shownWindowsOf(qint64 pid);
    // The outer rectangle of a window on the screen: that of the frame the window manager put
    // it in, border included, or the window's own without one.
    QRect outerRect(xcb_window_t window);
    // Asks the window to close, as a window manager's close button does.
    void askToClose(xcb_window_t window);

private:
    xcb_atom_t atom(const char* name);
    void collectWindowsOf(xcb_window_t parent, quint32 pid, QList<xcb_window_t>& found);

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
};
