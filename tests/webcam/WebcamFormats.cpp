/*
 * Keeps a node's table of modes with one selected mode and rate, and turns V4L2 format queries
 * into lookups in that table. Enumeration walks the table by index and fails past its end, while
 * format requests are moved to the nearest mode and rewritten in place, so the caller reads back
 * what it really got. The selected rate must belong to the selected mode, so switching modes also
 * resets the rate. A metadata node keeps a mode table too, but reports the UVC header format
 * instead.
 */
#include "WebcamFormats.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// The size of the UVC metadata node's buffers, as uvcvideo gives them.
constexpr std::uint32_t MetadataBufferBytes = 10240;

// The text copy stops one byte short of the array and does not write that last byte, so the
// description must arrive zeroed to end in a terminator; enumerate() clears it first.
void describeFourcc(std::uint32_t fourcc, v4l2_fmtdesc& description) {
    const char* name = "Motion-JPEG";
    if (fourcc == V4L2_PIX_FMT_YUYV) {
        name = "YUYV 4:2:2";
    } else if (fourcc == V4L2_META_FMT_UVC) {
        name = "UVC Payload Header Metadata";
    }
    std::strncpy(reinterpret_cast<char*>(description.description), name,
                 sizeof description.description - 1);
    description.pixelformat = fourcc;
    description.flags = fourcc == V4L2_PIX_FMT_MJPEG ? V4L2_FMT_FLAG_COMPRESSED : 0;
}

} // namespace

WebcamFormats::WebcamFormats(std::vector<WebcamMode> modes, bool metadataOnly)
    : m_modes(std::move(modes)), m_metadataOnly(metadataOnly) {
    // The table must never be empty, because mode(), nearest() and the rate below index it without
    // checking. Each mode must likewise bring at least one rate.
    if (m_modes.empty()) {
        m_modes = WebcamConfig::typicalModes();
    }
    m_rate = m_modes[0].rates[0];
}

std::uint32_t WebcamFormats::bufferType() const {
    return m_metadataOnly ? V4L2_BUF_TYPE_META_CAPTURE : V4L2_BUF_TYPE_VIDEO_CAPTURE;
}

// Formats come out in order of first appearance, without duplicates: modes YUYV, MJPEG, YUYV give
// YUYV, MJPEG. The first entry is also the fallback in nearest().
std::vector<std::uint32_t> WebcamFormats::fourccs() const {
    if (m_metadataOnly) {
        return {V4L2_META_FMT_UVC};
    }
    std::vector<std::uint32_t> list;
    for (const WebcamMode& mode : m_modes) {
        if (std::find(list.begin(), list.end(), mode.fourcc) == list.end()) {
            list.push_back(mode.fourcc);
        }
    }
    return list;
}

const WebcamMode* WebcamFormats::find(std::uint32_t fourcc, unsigned width, unsigned height) const {
    for (const WebcamMode& mode : m_modes) {
        if (mode.fourcc == fourcc && mode.width == width && mode.height == height) {
            return &mode;
        }
    }
    return nullptr;
}

// As uvcvideo: the format asked for if offered (else the first one), at the frame size
// nearest in area difference.
std::size_t WebcamFormats::nearest(std::uint32_t fourcc, unsigned width, unsigned height) const {
    const auto offered = fourccs();
    if (std::find(offered.begin(), offered.end(), fourcc) == offered.end()) {
        fourcc = offered.front();
    }
    std::size_t best = 0;
    // A negative distance means no candidate yet, so the first mode of the right format is taken
    // however far off it is.
    long bestDistance = -1;
    for (std::size_t i = 0; i < m_modes.size(); ++i) {
        if (m_modes[i].fourcc != fourcc) {
            continue;
        }
        // Asking for 800x600 (480000 pixels) with 640x480 and 1280x720 offered gives distances
        // 172800 and 441600, so 640x480 wins. Only area counts, not aspect ratio.
        const long distance =
            std::labs(long(m_modes[i].width) * m_modes[i].height - long(width) * long(height));
        // The strict comparison leaves a tie with the mode listed earlier.
        if (bestDistance < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

std::size_t WebcamFormats::frameBytes() const {
    return std::size_t(mode().width) * mode().height * 2;
}

int WebcamFormats::enumerate(v4l2_fmtdesc& description) const {
    const auto offered = fourccs();
    if (description.type != bufferType() || description.index >= offered.size()) {
        return EINVAL;
    }
    // The index and type are saved because clearing the structure would wipe them, and the caller
    // must get both back.
    const std::uint32_t index = description.index;
    const std::uint32_t type = description.type;
    description = v4l2_fmtdesc{};
    description.index = index;
    description.type = type;
    describeFourcc(offered[index], description);
    return 0;
}

int WebcamFormats::frameSizes(v4l2_frmsizeenum& size) const {
    std::uint32_t seen = 0;
    for (const WebcamMode& mode : m_modes) {
        // The counter advances only when the format matches, as && skips it otherwise, so the
        // index counts sizes within one format rather than positions in the table.
        if (mode.fourcc == size.pixel_format && seen++ == size.index) {
            size.type = V4L2_FRMSIZE_TYPE_DISCRETE;
            size.discrete = {mode.width, mode.height};
            return 0;
        }
    }
    return EINVAL;
}

int WebcamFormats::frameIntervals(v4l2_frmivalenum& interval) const {
    // Needs an exact format and size; unlike negotiate(), nothing is rounded to a near match. A
    // rate of 30 is reported as the interval 1/30 second.
    const WebcamMode* mode = find(interval.pixel_format, interval.width, interval.height);
    if (mode == nullptr || interval.index >= mode->rates.size()) {
        return EINVAL;
    }
    interval.type = V4L2_FRMIVAL_TYPE_DISCRETE;
    interval.discrete = {1, mode->rates[interval.index]};
    return 0;
}

void WebcamFormats::describe(std::size_t index, v4l2_format& format) const {
    const WebcamMode& mode = m_modes[index];
    format = v4l2_format{};
    format.type = bufferType();
    if (m_metadataOnly) {
        format.fmt.meta.dataformat = V4L2_META_FMT_UVC;
        format.fmt.meta.buffersize = MetadataBufferBytes;
        return;
    }
    v4l2_pix_format& pix = format.fmt.pix;
    pix.width = mode.width;
    pix.height = mode.height;
    pix.pixelformat = mode.fourcc;
    pix.field = V4L2_FIELD_NONE;
    // YUYV takes two bytes per pixel, so 640 pixels make a 1280-byte line; a compressed image has
    // no fixed line length and reports 0.
    pix.bytesperline = mode.fourcc == V4L2_PIX_FMT_YUYV ? mode.width * 2 : 0;
    // A UVC camera's largest frame: what its descriptor declares, here the raw size.
    pix.sizeimage = mode.width * mode.height * 2;
    pix.colorspace = V4L2_COLORSPACE_SRGB;
}

int WebcamFormats::get(v4l2_format& format) const {
    if (format.type != bufferType()) {
        return EINVAL;
    }
    describe(m_mode, format);
    return 0;
}

int WebcamFormats::negotiate(v4l2_format& format, bool apply) {
    if (format.type != bufferType()) {
        return EINVAL;
    }
    // The choice must be made before describe(), which overwrites the request it is read from.
    const std::size_t chosen =
        m_metadataOnly
            ? 0
            : nearest(format.fmt.pix.pixelformat, format.fmt.pix.width, format.fmt.pix.height);
    describe(chosen, format);
    // Setting the current mode again keeps the rate picked by setRate(); a different mode may not
    // offer that rate, so it starts at its own first one.
    if (apply && chosen != m_mode) {
        m_mode = chosen;
        m_rate = m_modes[chosen].rates[0];
    }
    return 0;
}

int WebcamFormats::getRate(v4l2_streamparm& parameters) const {
    if (parameters.type != bufferType() || m_metadataOnly) {
        return EINVAL;
    }
    parameters = v4l2_streamparm{};
    parameters.type = bufferType();
    parameters.parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
    parameters.parm.capture.timeperframe = {1, m_rate};
    return 0;
}

// The offered rate nearest to the one asked for (a zero interval asks for the fastest).
int WebcamFormats::setRate(v4l2_streamparm& parameters) {
    if (parameters.type != bufferType() || m_metadataOnly) {
        return EINVAL;
    }
    const v4l2_fract asked = parameters.parm.capture.timeperframe;
    const double wanted = asked.numerator == 0 || asked.denominator == 0
                              ? 1e9
                              : double(asked.denominator) / asked.numerator;
    unsigned best = mode().rates[0];
    for (unsigned rate : mode().rates) {
        if (std::abs(rate - wanted) < std::abs(best - wanted)) {
            best = rate;
        }
    }
    m_rate = best;
    return getRate(parameters);
}
