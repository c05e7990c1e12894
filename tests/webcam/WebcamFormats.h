#pragma once

#include "WebcamConfig.h"

#include <linux/videodev2.h>

#include <cstddef>
#include <vector>

// A node's formats as uvcvideo reports them: each pixel format with its discrete frame sizes
// and frame intervals, the chosen mode and rate, and the nearest offered mode for any request.
// A metadata node offers only the UVC payload header format. Each ioctl method returns 0 or an
// errno value. Not thread-safe: the device's lock guards it.
class WebcamFormats {
public:
    WebcamFormats(std::vector<WebcamMode> modes, bool metadataOnly);

    std::uint32_t bufferType() const;

    int enumerate(v4l2_fmtdesc& description) const;
    int frameSizes(v4l2_frmsizeenum& size) const;
    int frameIntervals(v4l2_frmivalenum& interval) const;
    int get(v4l2_format& format) const;
    // Changes the request into the nearest offered mode; applies it when `apply`.
    int negotiate(v4l2_format& format, bool apply);
    int getRate(v4l2_streamparm& parameters) const;
    int setRate(v4l2_streamparm& parameters);

    const WebcamMode& mode() const { return m_modes[m_mode]; }
    unsigned rate() const { return m_rate; }
    std::size_t frameBytes() const;

private:
    std::vector<std::uint32_t> fourccs() const;
    const WebcamMode* find(std::uint32_t fourcc, unsigned width, unsigned height) const;
    std::size_t nearest(std::uint32_t fourcc, unsigned width, unsigned height) const;
    void describe(std::size_t index, v4l2_format& format) const;

    std::vector<WebcamMode> m_modes;
    bool m_metadataOnly;
    std::size_t m_mode = 0;
    unsigned m_rate = 0;
};
