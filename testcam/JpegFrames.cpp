#include "JpegFrames.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

namespace testcam {
namespace {

constexpr int Quality = 85;

// Luma sampled at full width, both chroma components at half width and full height.
void setSubsampling422(jpeg_compress_struct& info) {
    info.comp_info[0].h_samp_factor = 2;
    info.comp_info[0].v_samp_factor = 1;
    for (int c = 1; c < 3; ++c) {
        info.comp_info[c].h_samp_factor = 1;
        info.comp_info[c].v_samp_factor = 1;
    }
}

JSAMPLE clamp(int value) {
    return static_cast<JSAMPLE>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

// One row of frame `frame` of `count`: gradients, a fine texture and stripes, with a ball that
// crosses the picture once in `count` frames.
void paintRow(std::vector<JSAMPLE>& row, QSize size, int y, int frame, int count) {
    const int radius = size.height() / 6;
    const int ballX = radius + (size.width() - 2 * radius) * frame / count;
    const int ballY = size.height() / 2;
    for (int x = 0; x < size.width(); ++x) {
        const int texture = ((x ^ y) & 8) != 0 ? 18 : 0;
        const int stripes = int(40 * std::sin((x + 2 * y) / 9.0));
        int r = x * 255 / size.width() + texture;
        int g = y * 255 / size.height() + stripes;
        int b = 128 + stripes - texture;
        const int dx = x - ballX;
        const int dy = y - ballY;
        if (dx * dx + dy * dy < radius * radius) {
            r = 240 - texture;
            g = 200;
            b = 40 + texture;
        }
        JSAMPLE* pixel = &row[std::size_t(x) * 3];
        pixel[0] = clamp(r);
        pixel[1] = clamp(g);
        pixel[2] = clamp(b);
    }
}

} // namespace

QList<QByteArray> JpegFrames::moving(QSize size, int count) {
    QList<QByteArray> frames;
    for (int i = 0; i < count; ++i) {
        frames.append(encode(size, i, count));
    }
    return frames;
}

QByteArray JpegFrames::encode(QSize size, int frame, int count) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    jpeg_mem_dest(&info, &buffer, &length);
    info.image_width = JDIMENSION(size.width());
    info.image_height = JDIMENSION(size.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, Quality, TRUE);
    setSubsampling422(info);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(std::size_t(size.width()) * 3);
    JSAMPROW rows[1] = {row.data()};
    while (info.next_scanline < info.image_height) {
        paintRow(row, size, int(info.next_scanline), frame, count);
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QByteArray jpeg(reinterpret_cast<const char*>(buffer), qsizetype(length));
    std::free(buffer); // jpeg_mem_dest allocated it with malloc
    return jpeg;
}

} // namespace testcam
