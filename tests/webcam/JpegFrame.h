#pragma once

#include <cstdint>
#include <vector>

// The MJPEG frames a UVC camera sends (testcam's JpegEncoder: baseline JPEG, 4:2:2 chroma).
class JpegFrame {
public:
    // A frame of one colour (0xRRGGBB), encoded as a UVC webcam encodes its frames.
    static std::vector<std::uint8_t> solid(unsigned width, unsigned height, std::uint32_t rgb);
    // The same frame without its DHT segments, as many UVC cameras send it: the decoder has to
    // fall back on the default Huffman tables that every MJPEG decoder carries for such frames.
    static std::vector<std::uint8_t> withoutHuffmanTables(const std::vector<std::uint8_t>& jpeg);
};
