/*
 * Holds a fixed table of webcam controls and answers V4L2 queries, reads and writes from it.
 * Queries go through lookUp, which finds an exact id or steps to the next one, while writes go
 * through write, which checks type, inactive state and range before it stores a value. Whether a
 * control is inactive is worked out from its governor's current value each time, so changing a
 * switch takes effect on the next call. Requests to set a control are also logged in m_writes,
 * refused ones included, for the tests to read back.
 */
#include "WebcamControls.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// A class entry is a heading in the enumeration with no value behind it, so it is marked as
// neither readable nor writable; get and write answer EACCES for it.
constexpr std::uint32_t ClassFlags = V4L2_CTRL_FLAG_READ_ONLY | V4L2_CTRL_FLAG_WRITE_ONLY;
constexpr std::uint32_t NextFlags = V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND;

// Into a fixed-size, zero-padded name field (some are in packed structures).
void copyName(void* target, std::size_t size, const std::string& name) {
    std::memset(target, 0, size);
    // At most size - 1 bytes are copied, so the last byte stays zero and a long name is cut but
    // still terminated. The size must be at least 1.
    std::memcpy(target, name.data(), std::min(name.size(), size - 1));
}

using Control = WebcamControls::Control;
using Menu = std::vector<std::pair<std::int32_t, std::string>>;

Control controlClass(std::uint32_t id, const char* name) {
    return {id, V4L2_CTRL_TYPE_CTRL_CLASS, name, 0, 0, 0, 0, ClassFlags, {}, 0, 0, 0};
}

// The step is 1, there is no governor, and the value starts at the default.
Control integer(std::uint32_t id, const char* name, std::int32_t minimum, std::int32_t maximum,
                std::int32_t defaultValue) {
    return {
        id,          V4L2_CTRL_TYPE_INTEGER, name, minimum, maximum, 1, defaultValue, 0, {}, 0, 0,
        defaultValue};
}

Control menu(std::uint32_t id, const char* name, std::int32_t maximum, std::int32_t defaultValue,
             Menu items) {
    return {id, V4L2_CTRL_TYPE_MENU, name, 0, maximum,     1, defaultValue,
            0,  std::move(items),    0,    0, defaultValue};
}

// A switch that hands controls to the camera: changing it changes their flags.
Control automatic(std::uint32_t id, std::uint32_t type, const char* name, std::int32_t maximum,
                  std::int32_t defaultValue, Menu items) {
    Control control =
        type == V4L2_CTRL_TYPE_MENU
            ? menu(id, name, maximum, defaultValue, std::move(items))
            : Control{id, type, name, 0, maximum, 1, defaultValue, 0, {}, 0, 0, defaultValue};
    // V4L2_CTRL_FLAG_UPDATE tells applications that setting this control can change others, so
    // they should query those again.
    control.flags = V4L2_CTRL_FLAG_UPDATE;
    return control;
}

// A control that is the camera's while `governor` is not set to `manual`.
Control governed(Control control, std::uint32_t governor, std::int32_t manual) {
    control.governor = governor;
    control.governorManual = manual;
    return control;
}

} // namespace

// Both automatic switches start on, so white balance temperature and absolute exposure time start
// inactive: the exposure switch holds aperture priority (3), while its manual value is 1.
WebcamControls::WebcamControls() {
    // Ids rise through the table, as the enumeration hands them out in that order.
    m_controls = {
        controlClass(V4L2_CID_USER_CLASS, "User Controls"),
        integer(V4L2_CID_BRIGHTNESS, "Brightness", -64, 64, 0),
        integer(V4L2_CID_CONTRAST, "Contrast", 0, 64, 32),
        integer(V4L2_CID_SATURATION, "Saturation", 0, 128, 64),
        automatic(V4L2_CID_AUTO_WHITE_BALANCE, V4L2_CTRL_TYPE_BOOLEAN, "White Balance, Automatic",
                  1, 1, {}),
        menu(V4L2_CID_POWER_LINE_FREQUENCY, "Power Line Frequency", 2, 1,
             {{0, "Disabled"}, {1, "50 Hz"}, {2, "60 Hz"}}),
        governed(integer(V4L2_CID_WHITE_BALANCE_TEMPERATURE, "White Balance Temperature", 2800,
                         6500, 4600),
                 V4L2_CID_AUTO_WHITE_BALANCE, 0),
        controlClass(V4L2_CID_CAMERA_CLASS, "Camera Controls"),
        // Many cameras offer only these two of the four exposure modes.
        automatic(V4L2_CID_EXPOSURE_AUTO, V4L2_CTRL_TYPE_MENU, "Auto Exposure", 3,
                  V4L2_EXPOSURE_APERTURE_PRIORITY,
                  {{V4L2_EXPOSURE_MANUAL, "Manual Mode"},
                   {V4L2_EXPOSURE_APERTURE_PRIORITY, "Aperture Priority Mode"}}),
        governed(integer(V4L2_CID_EXPOSURE_ABSOLUTE, "Exposure Time, Absolute", 3, 2047, 250),
                 V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_MANUAL),
    };
}

const WebcamControls::Control* WebcamControls::find(std::uint32_t id) const {
    const auto found = std::find_if(m_controls.begin(), m_controls.end(),
                                    [id](const Control& c) { return c.id == id; });
    return found == m_controls.end() ? nullptr : &*found;
}

WebcamControls::Control* WebcamControls::find(std::uint32_t id) {
    // Reuses the const search; casting const away is allowed because this overload runs on a
    // non-const object, whose m_controls is not const.
    return const_cast<Control*>(std::as_const(*this).find(id));
}

// Takes the first larger id, which is the nearest one only because the table is in id order.
// `after` need not exist: 0 gives the first control, and the last id gives nullptr, which ends an
// enumeration.
const WebcamControls::Control* WebcamControls::next(std::uint32_t after) const {
    const auto found = std::find_if(m_controls.begin(), m_controls.end(),
                                    [after](const Control& c) { return c.id > after; });
    return found == m_controls.end() ? nullptr : &*found;
}

// The control a query names: that id, or with V4L2_CTRL_FLAG_NEXT_CTRL the first one after it.
const WebcamControls::Control* WebcamControls::lookUp(std::uint32_t requested) const {
    // The flags share the id field with the id, so they are masked off before the comparison.
    if (requested & NextFlags) {
        return next(requested & ~NextFlags);
    }
    return find(requested);
}

bool WebcamControls::isInactive(const Control& control) const {
    if (control.governor == 0) {
        return false;
    }
    const Control* governor = find(control.governor);
    return governor != nullptr && governor->value != control.governorManual;
}

std::uint32_t WebcamControls::flagsOf(const Control& control) const {
    // The inactive flag is added to the answer and not stored, so it cannot go stale when the
    // governor changes.
    return control.flags | (isInactive(control) ? V4L2_CTRL_FLAG_INACTIVE : 0);
}

int WebcamControls::query(v4l2_queryctrl& query) const {
    const Control* control = lookUp(query.id);
    if (control == nullptr) {
        return EINVAL;
    }
    // The request is wiped only after lookUp has read its id, and on EINVAL it is left as it came.
    // The id written back carries no NEXT flag, so the caller adds it again to go on enumerating.
    query = v4l2_queryctrl{};
    query.id = control->id;
    query.type = control->type;
    copyName(query.name, sizeof query.name, control->name);
    query.minimum = control->minimum;
    query.maximum = control->maximum;
    query.step = control->step;
    query.default_value = control->defaultValue;
    query.flags = flagsOf(*control);
    return 0;
}

int WebcamControls::queryExtended(v4l2_query_ext_ctrl& query) const {
    const Control* control = lookUp(query.id);
    if (control == nullptr) {
        return EINVAL;
    }
    query = v4l2_query_ext_ctrl{};
    query.id = control->id;
    query.type = control->type;
    copyName(query.name, sizeof query.name, control->name);
    query.minimum = control->minimum;
    query.maximum = control->maximum;
    query.step = std::uint64_t(control->step);
    query.default_value = control->defaultValue;
    query.flags = flagsOf(*control);
    // A class has no value, so its element size and count stay zero from the wipe above.
    if (control->type != V4L2_CTRL_TYPE_CTRL_CLASS) {
        query.elem_size = sizeof(std::int32_t);
        query.elems = 1;
    }
    return 0;
}

int WebcamControls::queryMenu(v4l2_querymenu& item) const {
    const Control* control = find(item.id);
    if (control == nullptr || control->type != V4L2_CTRL_TYPE_MENU) {
        return EINVAL;
    }
    for (const auto& [index, label] : control->menu) {
        // Menus are matched by item number, not by position: Auto Exposure offers 1 and 3, so 0
        // and 2 give EINVAL although both lie within its range. Callers must go on past such gaps
        // up to the maximum.
        if (std::uint32_t(index) == item.index) {
            item.reserved = 0;
            copyName(item.name, sizeof item.name, label);
            return 0;
        }
    }
    return EINVAL;
}

std::optional<std::int32_t> WebcamControls::value(std::uint32_t id) const {
    const Control* control = find(id);
    if (control == nullptr || control->type == V4L2_CTRL_TYPE_CTRL_CLASS) {
        return std::nullopt;
    }
    return control->value;
}

int WebcamControls::get(v4l2_control& control) const {
    const Control* known = find(control.id);
    if (known == nullptr) {
        return EINVAL;
    }
    if (known->type == V4L2_CTRL_TYPE_CTRL_CLASS) {
        return EACCES;
    }
    control.value = known->value;
    return 0;
}

// uvcvideo clamps integers into their range and to their step, and refuses menu items that are
// out of range (ERANGE) or not offered (EINVAL).
int WebcamControls::checkValue(const Control& control, std::int32_t& value) const {
    if (control.type == V4L2_CTRL_TYPE_MENU) {
        if (value < control.minimum || value > control.maximum) {
            return ERANGE;
        }
        const bool offered = std::any_of(control.menu.begin(), control.menu.end(),
                                         [value](const auto& item) { return item.first == value; });
        return offered ? 0 : EINVAL;
    }
    value = std::clamp(value, control.minimum, control.maximum);
    // Adding half a step rounds to the nearest one: with minimum 0 and step 10, 17 gives (17 + 5)
    // / 10 = 2 steps, so 20. The min below catches a rounding that would pass the maximum.
    const std::int32_t steps = (value - control.minimum + control.step / 2) / control.step;
    value = std::min(control.maximum, control.minimum + steps * control.step);
    return 0;
}

int WebcamControls::write(std::uint32_t id, std::int32_t value, bool apply) {
    Control* control = find(id);
    if (control == nullptr) {
        return EINVAL;
    }
    if (control->type == V4L2_CTRL_TYPE_CTRL_CLASS) {
        return EACCES;
    }
    // Comes before the range check, so an inactive control gives the configured refusal even for a
    // bad value. With Accept the value is stored while the control stays inactive.
    if (isInactive(*control) && m_inactiveWrite != InactiveWrite::Accept) {
        return m_inactiveWrite == InactiveWrite::Busy ? EBUSY : EACCES;
    }
    const int error = checkValue(*control, value);
    if (error == 0 && apply) {
        control->value = value;
    }
    return error;
}

int WebcamControls::set(const v4l2_control& control) {
    const int error = write(control.id, control.value, true);
    // Logs the value asked for, not the one stored: brightness 100 is stored as 64 but logged as
    // 100 with error 0.
    m_writes.push_back({control.id, control.value, error});
    return error;
}

int WebcamControls::getExtended(v4l2_ext_controls& controls) const {
    for (std::uint32_t i = 0; i < controls.count; ++i) {
        v4l2_ext_control& each = controls.controls[i];
        const Control* known = find(each.id);
        v4l2_control plain{each.id, 0};
        const int error = known == nullptr ? EINVAL : get(plain);
        // A class entry fails here through get, even when defaults are asked for, and error_idx
        // names the entry that stopped the loop. Past this point `known` is not null.
        if (error != 0) {
            controls.error_idx = i;
            return error;
        }
        each.value = controls.which == V4L2_CTRL_WHICH_DEF_VAL ? known->defaultValue : plain.value;
    }
    return 0;
}

// Like uvcvideo, every control is checked before any is changed; a governed control may be
// written together with its switch set to manual in the same request.
int WebcamControls::setExtended(v4l2_ext_controls& controls, bool apply) {
    if (controls.which == V4L2_CTRL_WHICH_DEF_VAL) {
        return EINVAL;
    }
    // Entries are written one by one so that each sees the effect of those before it, and this
    // copy restores the table on an error or a TRY. Order therefore matters: with the Refuse
    // answer, Auto Exposure set to manual followed by an exposure time works, but the reverse
    // order fails at entry 0 with EACCES.
    std::vector<Control> before = m_controls;
    for (std::uint32_t i = 0; i < controls.count; ++i) {
        const v4l2_ext_control& each = controls.controls[i];
        const int error = write(each.id, each.value, true);
        if (apply) {
            m_writes.push_back({each.id, each.value, error});
        }
        if (error != 0) {
            m_controls = before;
            controls.error_idx = i;
            return error;
        }
    }
    if (!apply) {
        m_controls = before;
    }
    return 0;
}
