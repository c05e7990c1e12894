#pragma once

#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

// The bytes of whole frames of one colour, in YUYV or as MJPEG. A frame of one colour is the
// same every time, so each is made once and kept: encoding 1080p for every frame would cost a
// shared build machine a core.
class FramePainter {
public:
    const std::vector<std::uint8_t>& frame(std::uint32_t fourcc, unsigned width, unsigned height,
                                           std::uint32_t rgb, bool huffmanTables);

    // A colour as limited-range BT.601 luma and chroma, as UVC cameras send YUYV.
    static void yuv(std::uint32_t rgb, std::uint8_t& y, std::uint8_t& u, std::uint8_t& v);

private:
    static std::vector<std::uint8_t> yuyv(unsigned width, unsigned height, std::uint32_t rgb);

    using Key = std::tuple<std::uint32_t, unsigned, unsigned, std::uint32_t, bool>;
    std::map<Key, std::vector<std::uint8_t>> m_frames;
};
