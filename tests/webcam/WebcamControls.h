#pragma once

#include "WebcamConfig.h"

#include <linux/videodev2.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The controls of a typical UVC webcam, answering the V4L2 control ioctls as uvcvideo does:
// enumeration with V4L2_CTRL_FLAG_NEXT_CTRL (the control classes included), menus with gaps,
// automatic switches flagged V4L2_CTRL_FLAG_UPDATE that make the controls they govern
// V4L2_CTRL_FLAG_INACTIVE. Every request to change a control is recorded. Each ioctl method
// returns 0 or an errno value. Not thread-safe: the device's lock guards it.
class WebcamControls {
public:
    struct Write {
        std::uint32_t id;
        std::int32_t value;
        int error; // 0 when the camera took it
    };

    // One control's description, its governing switch and its value.
    struct Control {
        std::uint32_t id;
        std::uint32_t type;
        std::string name;
        std::int32_t minimum;
        std::int32_t maximum;
        std::int32_t step;
        std::int32_t defaultValue;
        std::uint32_t flags;
        std::vector<std::pair<std::int32_t, std::string>> menu; // only the items offered
        std::uint32_t governor;      // the automatic switch that governs it, or 0
        std::int32_t governorManual; // the switch's value that hands the control over
        std::int32_t value;
    };

    WebcamControls();

    void setInactiveWrite(InactiveWrite answer) { m_inactiveWrite = answer; }

    int query(v4l2_queryctrl& query) const;
    int queryExtended(v4l2_query_ext_ctrl& query) const;
    int queryMenu(v4l2_querymenu& item) const;
    int get(v4l2_control& control) const;
    int set(const v4l2_control& control);
    int getExtended(v4l2_ext_controls& controls) const;
    int setExtended(v4l2_ext_controls& controls, bool apply);

    std::optional<std::int32_t> value(std::uint32_t id) const;
    const std::vector<Write>& writes() const { return m_writes; }

private:
    const Control* find(std::uint32_t id) const;
    Control* find(std::uint32_t id);
    const Control* next(std::uint32_t after) const;
    const Control* lookUp(std::uint32_t requested) const;
    std::uint32_t flagsOf(const Control& control) const;
    bool isInactive(const Control& control) const;
    int checkValue(const Control& control, std::int32_t& value) const;
    int write(std::uint32_t id, std::int32_t value, bool apply);

    std::vector<Control> m_controls; // in id order
    std::vector<Write> m_writes;
    InactiveWrite m_inactiveWrite = InactiveWrite::Refuse;
};
