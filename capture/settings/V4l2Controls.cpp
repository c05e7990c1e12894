#include "capture/settings/V4l2Controls.h"

#include "capture/settings/SettingsLog.h"
#include "capture/settings/SystemV4l2Device.h"

#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <linux/videodev2.h>
#include <optional>

namespace {

// Menus longer than this are taken to be a faulty report rather than a real menu.
const qint64 LongestMenu = 1024;

std::optional<V4l2Control::Type> typeOf(quint32 type) {
    switch (type) {
    case V4L2_CTRL_TYPE_INTEGER:
        return V4l2Control::Type::Integer;
    case V4L2_CTRL_TYPE_BOOLEAN:
        return V4l2Control::Type::Boolean;
    case V4L2_CTRL_TYPE_MENU:
        return V4l2Control::Type::Menu;
    case V4L2_CTRL_TYPE_INTEGER_MENU:
        return V4l2Control::Type::IntegerMenu;
    case V4L2_CTRL_TYPE_BUTTON:
        return V4l2Control::Type::Button;
    default:
        return std::nullopt;
    }
}

QString text(const __u8* chars, std::size_t size) {
    const char* s = reinterpret_cast<const char*>(chars);
    return QString::fromUtf8(s, qsizetype(strnlen(s, size)));
}

// Switches that hand other controls to the camera: set after the controls they govern when
// restoring defaults, so that a control a switch is about to govern again is still written.
bool isAutomatic(const V4l2Control& c) {
    static const quint32 AutomaticIds[] = {V4L2_CID_AUTO_WHITE_BALANCE,
                                           V4L2_CID_AUTOGAIN,
                                           V4L2_CID_HUE_AUTO,
                                           V4L2_CID_EXPOSURE_AUTO,
                                           V4L2_CID_FOCUS_AUTO,
                                           V4L2_CID_AUTOBRIGHTNESS,
                                           V4L2_CID_AUTO_N_PRESET_WHITE_BALANCE,
                                           V4L2_CID_ISO_SENSITIVITY_AUTO};
    if (std::find(std::begin(AutomaticIds), std::end(AutomaticIds), c.id) !=
        std::end(AutomaticIds)) {
        return true;
    }
    static const QRegularExpression AutoWord(QStringLiteral("\\bauto\\b"),
                                             QRegularExpression::CaseInsensitiveOption);
    return AutoWord.match(c.name).hasMatch();
}

V4l2Control fromQuery(const v4l2_queryctrl& q, V4l2Control::Type type) {
    V4l2Control c;
    c.id = q.id;
    c.type = type;
    c.name = text(q.name, sizeof q.name);
    c.minimum = q.minimum;
    c.maximum = q.maximum;
    c.step = std::max<qint32>(1, q.step);
    c.defaultValue = q.default_value;
    c.value = q.default_value;
    c.inactive = q.flags & V4L2_CTRL_FLAG_INACTIVE;
    c.readOnly = q.flags & (V4L2_CTRL_FLAG_READ_ONLY | V4L2_CTRL_FLAG_GRABBED);
    c.updatesOthers = q.flags & V4L2_CTRL_FLAG_UPDATE;
    return c;
}

} // namespace

V4l2Controls::V4l2Controls(const QString& node, V4l2Device* device)
    : m_device(device), m_node(node) {
    if (!m_device) {
        m_ownDevice = std::make_unique<SystemV4l2Device>();
        m_device = m_ownDevice.get();
    }
    m_fd = m_device->open(node);
    if (m_fd < 0) {
        const int code = errno;
        fail(QStringLiteral("Cannot open %1").arg(node), code);
        return;
    }
    refresh();
}

V4l2Controls::~V4l2Controls() {
    if (m_fd >= 0) {
        m_device->close(m_fd);
    }
}

const V4l2Control* V4l2Controls::control(quint32 id) const {
    for (const V4l2Control& c : m_controls) {
        if (c.id == id) {
            return &c;
        }
    }
    return nullptr;
}

bool V4l2Controls::refresh() {
    if (m_fd < 0) {
        return false;
    }
    QList<V4l2Control> found;
    v4l2_queryctrl q{};
    q.id = V4L2_CTRL_FLAG_NEXT_CTRL;
    quint32 previous = 0;
    while (m_device->ioctl(m_fd, VIDIOC_QUERYCTRL, &q) == 0 && q.id > previous) {
        previous = q.id;
        const auto type = typeOf(q.type);
        if (type && !(q.flags & V4L2_CTRL_FLAG_DISABLED)) {
            V4l2Control c = fromQuery(q, *type);
            readMenu(c);
            readValue(c);
            found.append(c);
        }
        q = v4l2_queryctrl{};
        q.id = previous | V4L2_CTRL_FLAG_NEXT_CTRL;
    }
    // The list ends with EINVAL; anything else is a real failure, but what was read stays.
    const int code = errno;
    const bool complete = code == EINVAL || q.id <= previous;
    if (!complete) {
        fail(QStringLiteral("Cannot list the controls of %1").arg(m_node), code);
    }
    m_controls = found;
    return complete;
}

void V4l2Controls::readMenu(V4l2Control& control) const {
    if (control.type != V4l2Control::Type::Menu && control.type != V4l2Control::Type::IntegerMenu) {
        return;
    }
    if (qint64(control.maximum) - control.minimum > LongestMenu) {
        return;
    }
    // Counted in 64 bits, so that a menu ending at the largest index ends the loop too.
    for (qint64 index = control.minimum; index <= control.maximum; ++index) {
        v4l2_querymenu item{};
        item.id = control.id;
        item.index = quint32(index);
        if (m_device->ioctl(m_fd, VIDIOC_QUERYMENU, &item) != 0) {
            continue; // indices the device does not offer
        }
        const QString label = control.type == V4l2Control::Type::Menu
                                  ? text(item.name, sizeof item.name)
                                  : QString::number(item.value);
        control.menu.append({qint32(index), label});
    }
}

void V4l2Controls::readValue(V4l2Control& control) const {
    if (control.type == V4l2Control::Type::Button) {
        return;
    }
    v4l2_control value{};
    value.id = control.id;
    if (m_device->ioctl(m_fd, VIDIOC_G_CTRL, &value) == 0) {
        control.value = value.value;
    }
}

bool V4l2Controls::write(quint32 id, qint32 value) {
    v4l2_control c{};
    c.id = id;
    c.value = value;
    if (m_device->ioctl(m_fd, VIDIOC_S_CTRL, &c) == 0) {
        return true;
    }
    const int code = errno;
    const V4l2Control* known = control(id);
    fail(QStringLiteral("Cannot set %1").arg(known ? known->name : QString::number(id, 16)), code);
    return false;
}

bool V4l2Controls::setValue(quint32 id, qint32 value) {
    const auto c = std::find_if(m_controls.begin(), m_controls.end(),
                                [id](const V4l2Control& each) { return each.id == id; });
    if (m_fd < 0 || c == m_controls.end() || c->readOnly) {
        return false;
    }
    const bool written = write(id, value);
    // The device flags the controls whose change may change others; only they need everything
    // read again.
    if (c->updatesOthers) {
        refresh();
    } else {
        readValue(*c);
    }
    return written;
}

QStringList V4l2Controls::resetToDefaults() {
    refresh();
    QList<V4l2Control> governed;
    QList<V4l2Control> switches;
    for (const V4l2Control& c : m_controls) {
        if (c.isWritable() && c.type != V4l2Control::Type::Button) {
            (isAutomatic(c) ? switches : governed).append(c);
        }
    }
    // An inactive control is one an automatic mode governs for now: a camera refuses it (recent
    // UVC drivers with EACCES), and its value does not matter until that mode is switched off.
    // It is written once the switches are back to their defaults, if it is active then.
    QStringList refused;
    const auto writeDefault = [this, &refused](const V4l2Control& c) {
        if (!write(c.id, c.defaultValue)) {
            refused.append(c.name);
        }
    };
    QList<quint32> deferred;
    for (const V4l2Control& c : governed) {
        if (c.inactive) {
            deferred.append(c.id);
        } else {
            writeDefault(c);
        }
    }
    for (const V4l2Control& c : switches) {
        writeDefault(c);
    }
    refresh();
    for (const V4l2Control& c : m_controls) {
        if (deferred.contains(c.id) && !c.inactive) {
            writeDefault(c);
        }
    }
    refresh();
    return refused;
}

void V4l2Controls::fail(const QString& what, int code) {
    m_error = QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(code)));
    qCWarning(settingsLog).noquote() << m_error << QStringLiteral("(errno %1)").arg(code);
}
