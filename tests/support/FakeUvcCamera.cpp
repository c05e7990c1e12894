/*
 * Answers V4L2 control requests from memory, so that code written for a device node can run
 * without one. The constructor fills a table of control descriptions and a map of current values,
 * both keyed by control id; ioctl() checks the descriptor and passes the caller's struct to one of
 * four handlers that work on them. Whether a control is inactive is worked out from the current
 * values at each request, so a change to an automatic switch shows at once in the control it
 * governs. Failures follow the system call convention: -1, with the reason in errno.
 */
#include "FakeUvcCamera.h"

#include <cerrno>
#include <cstring>

const QString FakeUvcCamera::Node = QStringLiteral("/dev/video0");

namespace {

// With both flags a class heading refuses reads and writes alike: getControl() stops at
// write-only, setControl() at read-only, each with EACCES.
const quint32 ClassFlags = V4L2_CTRL_FLAG_READ_ONLY | V4L2_CTRL_FLAG_WRITE_ONLY;

int failWith(int error) {
    errno = error;
    return -1;
}

// Copies at most size - 1 bytes over a zeroed field, so the name always ends in NUL. "White
// Balance Temperature, Auto" has 31 bytes and just fits the 32 of v4l2_queryctrl.
void copyName(__u8* target, std::size_t size, const QString& name) {
    const QByteArray bytes = name.toUtf8();
    std::memset(target, 0, size);
    std::memcpy(target, bytes.constData(), std::min<std::size_t>(size - 1, bytes.size()));
}

} // namespace

FakeUvcCamera::FakeUvcCamera() {
    // The rows must stay in ascending id order: queryControl() takes the first row with a greater
    // id as the next control, so a row out of place would make an enumeration skip others.
    m_table = {
        {V4L2_CID_USER_CLASS,
         V4L2_CTRL_TYPE_CTRL_CLASS,
         "User Controls",
         0,
         0,
         0,
         0,
         ClassFlags,
         {}},
        {V4L2_CID_BRIGHTNESS, V4L2_CTRL_TYPE_INTEGER, "Brightness", 0, 255, 1, 128, 0, {}},
        {V4L2_CID_CONTRAST, V4L2_CTRL_TYPE_INTEGER, "Contrast", 0, 255, 1, 32, 0, {}},
        {V4L2_CID_SATURATION, V4L2_CTRL_TYPE_INTEGER, "Saturation", 0, 255, 1, 32, 0, {}},
        {V4L2_CID_HUE, V4L2_CTRL_TYPE_INTEGER, "Hue", -180, 180, 1, 0, 0, {}},
        {V4L2_CID_AUTO_WHITE_BALANCE,
         V4L2_CTRL_TYPE_BOOLEAN,
         "White Balance Temperature, Auto",
         0,
         1,
         1,
         1,
         V4L2_CTRL_FLAG_UPDATE,
         {}},
        {V4L2_CID_GAMMA, V4L2_CTRL_TYPE_INTEGER, "Gamma", 72, 500, 1, 100, 0, {}},
        {V4L2_CID_GAIN, V4L2_CTRL_TYPE_INTEGER, "Gain", 0, 255, 1, 0, 0, {}},
        {V4L2_CID_POWER_LINE_FREQUENCY,
         V4L2_CTRL_TYPE_MENU,
         "Power Line Frequency",
         0,
         2,
         1,
         1,
         0,
         {{0, "Disabled"}, {1, "50 Hz"}, {2, "60 Hz"}}},
        {V4L2_CID_HUE_AUTO,
         V4L2_CTRL_TYPE_BOOLEAN,
         "Hue, Auto",
         0,
         1,
         1,
         0,
         V4L2_CTRL_FLAG_DISABLED,
         {}},
        {V4L2_CID_WHITE_BALANCE_TEMPERATURE,
         V4L2_CTRL_TYPE_INTEGER,
         "White Balance Temperature",
         2800,
         6500,
         1,
         4600,
         0,
         {}},
        {V4L2_CID_SHARPNESS, V4L2_CTRL_TYPE_INTEGER, "Sharpness", 0, 255, 1, 24, 0, {}},
        {V4L2_CID_BACKLIGHT_COMPENSATION,
         V4L2_CTRL_TYPE_INTEGER,
         "Backlight Compensation",
         0,
         1,
         1,
         0,
         0,
         {}},
        {V4L2_CID_CAMERA_CLASS,
         V4L2_CTRL_TYPE_CTRL_CLASS,
         "Camera Controls",
         0,
         0,
         0,
         0,
         ClassFlags,
         {}},
        {V4L2_CID_EXPOSURE_AUTO,
         V4L2_CTRL_TYPE_MENU,
         "Exposure, Auto",
         0,
         3,
         1,
         3,
         V4L2_CTRL_FLAG_UPDATE,
         {{1, "Manual Mode"}, {3, "Aperture Priority Mode"}}},
        {V4L2_CID_EXPOSURE_ABSOLUTE,
         V4L2_CTRL_TYPE_INTEGER,
         "Exposure (Absolute)",
         3,
         2047,
         1,
         250,
         0,
         {}},
        {V4L2_CID_EXPOSURE_AUTO_PRIORITY,
         V4L2_CTRL_TYPE_BOOLEAN,
         "Exposure, Auto Priority",
         0,
         1,
         1,
         0,
         0,
         {}},
        {V4L2_CID_PAN_RESET,
         V4L2_CTRL_TYPE_BUTTON,
         "Pan, Reset",
         0,
         0,
         0,
         0,
         V4L2_CTRL_FLAG_WRITE_ONLY,
         {}},
        {V4L2_CID_FOCUS_ABSOLUTE, V4L2_CTRL_TYPE_INTEGER, "Focus (absolute)", 0, 250, 5, 0, 0, {}},
        {V4L2_CID_FOCUS_AUTO,
         V4L2_CTRL_TYPE_BOOLEAN,
         "Focus, Auto",
         0,
         1,
         1,
         1,
         V4L2_CTRL_FLAG_UPDATE,
         {}},
        {V4L2_CID_ZOOM_ABSOLUTE, V4L2_CTRL_TYPE_INTEGER, "Zoom, Absolute", 100, 500, 1, 100, 0, {}},
        {V4L2_CID_PRIVACY,
         V4L2_CTRL_TYPE_BOOLEAN,
         "Privacy",
         0,
         1,
         1,
         0,
         V4L2_CTRL_FLAG_READ_ONLY,
         {}},
    };
    // With these defaults the three automatic switches are on, so white balance temperature,
    // absolute exposure and absolute focus start out inactive.
    for (const Control& c : m_table) {
        m_values[c.id] = c.defaultValue;
    }
}

const FakeUvcCamera::Control* FakeUvcCamera::find(quint32 id) const {
    for (const Control& c : m_table) {
        if (c.id == id) {
            return &c;
        }
    }
    return nullptr;
}

// Moves the current value along with the default, as if the camera had just started with it; the
// range is not consulted.
void FakeUvcCamera::setDefault(quint32 id, qint32 value) {
    for (Control& c : m_table) {
        if (c.id == id) {
            c.defaultValue = value;
        }
    }
    m_values[id] = value;
}

// Leaves the default and the current value as they are, so either may now lie outside the range;
// only later writes are held to it.
void FakeUvcCamera::setRange(quint32 id, qint32 minimum, qint32 maximum) {
    for (Control& c : m_table) {
        if (c.id == id) {
            c.minimum = minimum;
            c.maximum = maximum;
        }
    }
}

bool FakeUvcCamera::isInactive(quint32 id) const {
    switch (id) {
    case V4L2_CID_WHITE_BALANCE_TEMPERATURE:
        return value(V4L2_CID_AUTO_WHITE_BALANCE) != 0;
    // This switch is a menu, not a boolean: its default 3 is not manual, so the absolute exposure
    // is inactive until the menu is set to manual.
    case V4L2_CID_EXPOSURE_ABSOLUTE:
        return value(V4L2_CID_EXPOSURE_AUTO) != V4L2_EXPOSURE_MANUAL;
    case V4L2_CID_FOCUS_ABSOLUTE:
        return value(V4L2_CID_FOCUS_AUTO) != 0;
    default:
        return false;
    }
}

int FakeUvcCamera::open(const QString& path) {
    if (openError) {
        return failWith(openError);
    }
    if (path != Node) {
        return failWith(ENOENT);
    }
    // Each successful open returns the same descriptor, so this count alone tells whether the node
    // is open: after two opens, one close still leaves ioctl() working.
    ++openFds;
    return 7;
}

void FakeUvcCamera::close(int fd) {
    if (fd == 7) {
        --openFds;
    }
}

int FakeUvcCamera::ioctl(int fd, unsigned long request, void* argument) {
    if (fd != 7 || openFds <= 0) {
        return failWith(EBADF);
    }
    switch (request) {
    case VIDIOC_QUERYCTRL:
        return queryControl(*static_cast<v4l2_queryctrl*>(argument));
    case VIDIOC_QUERYMENU:
        return queryMenu(*static_cast<v4l2_querymenu*>(argument));
    case VIDIOC_G_CTRL:
        return getControl(*static_cast<v4l2_control*>(argument));
    case VIDIOC_S_CTRL:
        return setControl(*static_cast<v4l2_control*>(argument));
    default:
        return failWith(ENOTTY);
    }
}

// Looks up one control, or with V4L2_CTRL_FLAG_NEXT_CTRL the one after the given id. Starting from
// id 0 gives the "User Controls" heading, the next call Brightness, and after Privacy EINVAL ends
// the walk.
int FakeUvcCamera::queryControl(v4l2_queryctrl& q) const {
    const bool next = q.id & V4L2_CTRL_FLAG_NEXT_CTRL;
    const quint32 id = q.id & ~(V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND);
    const Control* found = nullptr;
    for (const Control& c : m_table) {
        if (next ? c.id > id : c.id == id) {
            found = &c;
            break;
        }
    }
    if (!found) {
        return failWith(EINVAL);
    }
    // Looked up by the control reached, not the id asked for, so a walk can be made to fail
    // midway; q is then left as it came.
    if (failingQueries.contains(found->id)) {
        return failWith(failingQueries.value(found->id));
    }
    q = v4l2_queryctrl{};
    q.id = found->id;
    q.type = found->type;
    copyName(q.name, sizeof q.name, found->name);
    q.minimum = found->minimum;
    q.maximum = found->maximum;
    q.step = found->step;
    q.default_value = found->defaultValue;
    q.flags = found->flags | (isInactive(found->id) ? V4L2_CTRL_FLAG_INACTIVE : 0);
    return 0;
}

// A menu may have gaps: "Exposure, Auto" ranges from 0 to 3 but names only 1 and 3, so 0 and 2
// give EINVAL and a caller has to go on past them.
int FakeUvcCamera::queryMenu(v4l2_querymenu& m) const {
    const Control* c = find(m.id);
    if (!c || c->type != V4L2_CTRL_TYPE_MENU || !c->menu.contains(qint32(m.index))) {
        return failWith(EINVAL);
    }
    copyName(m.name, sizeof m.name, c->menu.value(qint32(m.index)));
    return 0;
}

int FakeUvcCamera::getControl(v4l2_control& c) const {
    const Control* control = find(c.id);
    if (!control || (control->flags & V4L2_CTRL_FLAG_DISABLED)) {
        return failWith(EINVAL);
    }
    if (control->flags & V4L2_CTRL_FLAG_WRITE_ONLY) {
        return failWith(EACCES);
    }
    if (failingReads.contains(c.id)) {
        return failWith(failingReads.value(c.id));
    }
    c.value = value(c.id);
    return 0;
}

int FakeUvcCamera::setControl(const v4l2_control& c) {
    // Comes before the checks, since each of them returns early and would keep a refused request
    // out of the log.
    writes.append({c.id, c.value});
    const Control* control = find(c.id);
    if (!control || (control->flags & V4L2_CTRL_FLAG_DISABLED)) {
        return failWith(EINVAL);
    }
    if (control->flags & V4L2_CTRL_FLAG_READ_ONLY) {
        return failWith(EACCES);
    }
    // Placed ahead of the inactive and range checks, so a failure set by a test wins over EBUSY
    // and ERANGE.
    if (failingWrites.contains(c.id)) {
        return failWith(failingWrites.value(c.id));
    }
    if (isInactive(c.id)) {
        return failWith(EBUSY);
    }
    // A button has no value to keep. Leaving before the range check matters, as its range of 0 to
    // 0 would refuse a press sent as 1.
    if (control->type == V4L2_CTRL_TYPE_BUTTON) {
        return 0;
    }
    if (c.value < control->minimum || c.value > control->maximum) {
        return failWith(ERANGE);
    }
    if (control->type == V4L2_CTRL_TYPE_MENU && !control->menu.contains(c.value)) {
        return failWith(EINVAL);
    }
    m_values[c.id] = c.value;
    return 0;
}
