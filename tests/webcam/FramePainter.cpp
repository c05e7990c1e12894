/*
 * Produces the bytes of a frame that is one colour throughout. frame() looks up the format, size
 * and colour in a map; on a miss it lets JpegFrame encode an MJPEG frame or yuyv() fill a raw one,
 * and stores the result. The reference it returns points into that map, so it holds only until a
 * later miss finds the map full and clears it.
 */
#include "FramePainter.h"

#include "JpegFrame.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cmath>

namespace {

// More distinct frames than a colour cycle in a test needs; past it the cache starts again.
constexpr std::size_t KeptFrames = 16;

std::uint8_t clamped(double value) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

} // namespace

void FramePainter::yuv(std::uint32_t rgb, std::uint8_t& y, std::uint8_t& u, std::uint8_t& v) {
    const double r = (rgb >> 16) & 0xff;
    const double g = (rgb >> 8) & 0xff;
    const double b = rgb & 0xff;
    // White gives 16 + 0.859 * 255 = 235.045, so y is 235 while u and v stay at 128; black gives
    // 16, 128, 128.
    y = clamped(16 + 0.257 * r + 0.504 * g + 0.098 * b);
    u = clamped(128 - 0.148 * r - 0.291 * g + 0.439 * b);
    v = clamped(128 + 0.439 * r - 0.368 * g - 0.071 * b);
}

std::vector<std::uint8_t> FramePainter::yuyv(unsigned width, unsigned height, std::uint32_t rgb) {
    std::uint8_t y = 0;
    std::uint8_t u = 0;
    std::uint8_t v = 0;
    yuv(rgb, y, u, v);
    std::vector<std::uint8_t> bytes(std::size_t(width) * height * 2);
    // Four bytes hold two pixels sharing one u and v.
    for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4) {
        bytes[at] = y;
        bytes[at + 1] = u;
        bytes[at + 2] = y;
        bytes[at + 3] = v;
    }
    return bytes;
}

const std::vector<std::uint8_t>& FramePainter::frame(std::uint32_t fourcc, unsigned width,
                                                     unsigned height, std::uint32_t rgb,
                                                     bool huffmanTables) {
    const bool mjpeg = fourcc == V4L2_PIX_FMT_MJPEG;
    // The flag is dropped for other formats, so they don't get two equal entries.
    const Key key{fourcc, width, height, rgb, mjpeg && huffmanTables};
    const auto kept = m_frames.find(key);
    if (kept != m_frames.end()) {
        return kept->second;
    }
    if (m_frames.size() >= KeptFrames) {
        m_frames.clear();
    }
    std::vector<std::uint8_t> bytes;
    if (mjpeg) {
        bytes = JpegFrame::solid(width, height, rgb);
        if (!huffmanTables) {
            bytes = JpegFrame::withoutHuffmanTables(bytes);
        }
    } else {
        bytes = yuyv(width, height, rgb);
    }
    return m_frames.emplace(key, std::move(bytes)).first->second;
}
