/*
 * Compresses an RGB picture to JPEG in memory with libjpeg. The caller's painter fills one row
 * buffer that is reused for the whole picture, so the uncompressed picture is never held at once.
 */
#include "JpegEncoder.h"

#include <cstdio>
#include <cstdlib>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

namespace testcam {
namespace {

constexpr int Quality = 85;

// Luma sampled at full width, both chroma components at half width and full height.
void setSubsampling422(jpeg_compress_struct& info) {
    // Factors count relative to the largest one: 2 against 1 across halves the chroma width, 1
    // against 1 down keeps its height. A row of 640 pixels has 320 samples of each chroma
    // component.
    info.comp_info[0].h_samp_factor = 2;
    info.comp_info[0].v_samp_factor = 1;
    for (int c = 1; c < 3; ++c) {
        info.comp_info[c].h_samp_factor = 1;
        info.comp_info[c].v_samp_factor = 1;
    }
}

} // namespace

std::vector<std::uint8_t> JpegEncoder::encode(unsigned width, unsigned height,
                                              const RowPainter& paintRow) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // Set before the compressor is created, because creating it can already report errors through
    // this.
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
    // Has to follow jpeg_set_defaults(), which fills in the components with sampling factors of
    // its own, and precede the start of compression, which reads them.
    setSubsampling422(info);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * 3);
    JSAMPROW rows[1] = {row.data()};
    while (info.next_scanline < info.image_height) {
        paintRow(info.next_scanline, row.data());
        // Advances next_scanline, which ends the loop.
        jpeg_write_scanlines(&info, rows, 1);
    }
    // Writes out what is left and sets the final buffer and size, so both are read only after
    // this.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<std::uint8_t> jpeg(buffer, buffer + size);
    std::free(buffer); // jpeg_mem_dest allocated it with malloc
    return jpeg;
}

} // namespace testcam
