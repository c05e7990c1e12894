/*
 * Questions the X server with blocking round trips and frees the replies itself. The constructor
 * keeps either a working connection with the first screen's root window, or a null one. The other
 * methods use the connection unchecked, so isOpen() has to be true before they are called. Finding
 * a process's windows walks down the window tree from the root; measuring a window walks up from
 * it.
 */
#include "X11Display.h"

#include <cstdlib>
#include <cstring>

X11Display::X11Display() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        // xcb_connect() returns an object even when it fails, and that object still has to be
        // freed.
        xcb_disconnect(connection);
        return;
    }
    m_connection = connection;
    m_root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

X11Display::~X11Display() {
    if (m_connection != nullptr) {
        xcb_disconnect(m_connection);
    }
}

xcb_atom_t X11Display::atom(const char* name) {
    // The 0 lets the server create a name it does not know yet, so XCB_ATOM_NONE results only from
    // a failed request.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

std::optional<QByteArray> X11Display::property(xcb_window_t window, const char* name) {
    // The length 1024 counts 32-bit units: at most 4096 bytes come back and a longer value is cut.
    // A missing property arrives as a reply of type XCB_ATOM_NONE.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        m_connection,
        xcb_get_property(m_connection, 0, window, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
        nullptr);
    std::optional<QByteArray> value;
    if (reply != nullptr && reply->type != XCB_ATOM_NONE) {
        value = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                           xcb_get_property_value_length(reply));
    }
    std::free(reply);
    return value;
}

void X11Display::collectWindowsOf(xcb_window_t parent, quint32 pid, QList<xcb_window_t>& found) {
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, parent), nullptr);
    if (tree == nullptr) {
        return;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree);
    const int count = xcb_query_tree_children_length(tree);
    for (int i = 0; i < count; ++i) {
        const xcb_window_t child = children[i];
        const std::optional<QByteArray> owner = property(child, "_NET_WM_PID");
        if (owner && owner->size() == sizeof(quint32)) {
            quint32 ownerPid = 0;
            std::memcpy(&ownerPid, owner->constData(), sizeof ownerPid);
            xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
                m_connection, xcb_get_window_attributes(m_connection, child), nullptr);
            // The search does not go below a window that carries a PID, whether or not it matches.
            if (ownerPid == pid && attributes != nullptr &&
                attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
                found << child;
            }
            std::free(attributes);
        } else {
            // A window manager's frame holds the program's window.
            collectWindowsOf(child, pid, found);
        }
    }
    std::free(tree);
}

QList<xcb_window_t> X11Display::shownWindowsOf(qint64 pid) {
    QList<xcb_window_t> found;
    collectWindowsOf(m_root, quint32(pid), found);
    return found;
}

QRect X11Display::outerRect(xcb_window_t window) {
    // The ancestor right below the root window is the frame, or the window itself.
    xcb_window_t outer = window;
    for (;;) {
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, outer), nullptr);
        if (tree == nullptr) {
            return {};
        }
        const xcb_window_t parent = tree->parent;
        std::free(tree);
        // The parent is XCB_WINDOW_NONE when the window asked about is itself a root.
        if (parent == m_root || parent == XCB_WINDOW_NONE) {
            break;
        }
        outer = parent;
    }
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, outer), nullptr);
    if (geometry == nullptr) {
        return {};
    }
    // X reports the size without the border: a width of 800 with a border of 2 makes 804.
    const int border = geometry->border_width;
    const QRect rect(geometry->x, geometry->y, geometry->width + 2 * border,
                     geometry->height + 2 * border);
    std::free(geometry);
    return rect;
}

void X11Display::askToClose(xcb_window_t window) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    // An empty event mask sends the event to the client that created the window, whatever events
    // it selected.
    xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&message));
    // No reply is awaited here, so without the flush the event could stay in xcb's buffer.
    xcb_flush(m_connection);
}
