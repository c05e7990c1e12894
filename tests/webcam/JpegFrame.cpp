#include "JpegFrame.h"

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

namespace {

constexpr int Quality = 85;
constexpr std::uint8_t Marker = 0xff;
constexpr std::uint8_t StartOfImage = 0xd8;
constexpr std::uint8_t HuffmanTable = 0xc4;
constexpr std::uint8_t StartOfScan = 0xda;

// Luma sampled at full width, both chroma components at half width and full height.
void setSubsampling422(jpeg_compress_struct& info) {
    info.comp_info[0].h_samp_factor = 2;
    info.comp_info[0].v_samp_factor = 1;
    for (int c = 1; c < 3; ++c) {
        info.comp_info[c].h_samp_factor = 1;
        info.comp_info[c].v_samp_factor = 1;
    }
}

} // namespace

std::vector<std::uint8_t> JpegFrame::solid(unsigned width, unsigned height, std::uint32_t rgb) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, Quality, TRUE);
    setSubsampling422(info);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * 3);
    for (unsigned x = 0; x < width; ++x) {
        row[x * 3] = static_cast<JSAMPLE>(rgb >> 16);
        row[x * 3 + 1] = static_cast<JSAMPLE>(rgb >> 8);
        row[x * 3 + 2] = static_cast<JSAMPLE>(rgb);
    }
    JSAMPROW rows[1] = {row.data()};
    while (info.next_scanline < info.image_height) {
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<std::uint8_t> jpeg(buffer, buffer + size);
    std::free(buffer); // jpeg_mem_dest allocated it with malloc
    return jpeg;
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
