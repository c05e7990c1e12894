/*
 * Makes JPEG frames for tests and strips their Huffman tables. One function encodes a picture of a
 * single colour row by row; the other walks an encoded image's segments up to the scan and copies
 * the rest without the tables. They share no state, and the second takes what the first returns.
 */
#include "JpegFrame.h"

#include "JpegEncoder.h"

namespace {

constexpr std::uint8_t Marker = 0xff;
constexpr std::uint8_t StartOfImage = 0xd8;
constexpr std::uint8_t HuffmanTable = 0xc4;
constexpr std::uint8_t StartOfScan = 0xda;

} // namespace

std::vector<std::uint8_t> JpegFrame::solid(unsigned width, unsigned height, std::uint32_t rgb) {
    return testcam::JpegEncoder::encode(width, height, [&](unsigned, std::uint8_t* row) {
        for (unsigned x = 0; x < width; ++x) {
            row[x * 3] = static_cast<std::uint8_t>(rgb >> 16);
            row[x * 3 + 1] = static_cast<std::uint8_t>(rgb >> 8);
            row[x * 3 + 2] = static_cast<std::uint8_t>(rgb);
        }
    });
}

std::vector<std::uint8_t> JpegFrame::withoutHuffmanTables(const std::vector<std::uint8_t>& jpeg) {
    std::vector<std::uint8_t> out;
    if (jpeg.size() < 4 || jpeg[0] != Marker || jpeg[1] != StartOfImage) {
        return jpeg;
    }
    out.insert(out.end(), jpeg.begin(), jpeg.begin() + 2);
    std::size_t at = 2;
    // Every segment before the scan has a two-byte length after its marker; the scan's entropy
    // coded data runs to the end of the image and is copied whole.
    while (at + 4 <= jpeg.size() && jpeg[at] == Marker && jpeg[at + 1] != StartOfScan) {
        // The length is big-endian and counts its own two bytes but not the marker, hence the
        // extra 2: bytes 01 a2 in a segment at offset 2 give 418, so the next segment starts at
        // 422.
        const std::size_t length = (std::size_t(jpeg[at + 2]) << 8) | jpeg[at + 3];
        const std::size_t end = at + 2 + length;
        if (end > jpeg.size()) {
            return jpeg;
        }
        if (jpeg[at + 1] != HuffmanTable) {
            out.insert(out.end(), jpeg.begin() + long(at), jpeg.begin() + long(end));
        }
        at = end;
    }
    out.insert(out.end(), jpeg.begin() + long(at), jpeg.end());
    return out;
}
