/*
 * Draws the frames of a looping test picture and encodes each of them. The frame number moves only
 * the ball; the background depends on the pixel's position alone, so it stays still from frame to
 * frame.
 */
#include "JpegFrames.h"

#include "JpegEncoder.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace testcam {
namespace {

// The sums in paintRow() can leave the byte range: at the right edge of a 640-wide picture red can
// reach 254 + 18 = 272, which becomes 255 instead of wrapping to 16.
std::uint8_t clamp(int value) {
    return static_cast<std::uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

// One row of frame `frame` of `count`: gradients, a fine texture and stripes, with a ball that
// crosses the picture once in `count` frames.
void paintRow(std::uint8_t* row, QSize size, int y, int frame, int count) {
    const int radius = size.height() / 6;
    // Multiplies before dividing to keep whole-pixel precision. At 640x480 with 30 frames the
    // radius is 80, and the centre goes from 80 in frame 0 through 320 in frame 15 to 544 in frame
    // 29.
    const int ballX = radius + (size.width() - 2 * radius) * frame / count;
    const int ballY = size.height() / 2;
    for (int x = 0; x < size.width(); ++x) {
        // A checkerboard of 8x8 blocks: (8, 0) gets 18, (8, 8) gets 0.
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
        std::uint8_t* pixel = row + std::size_t(x) * 3;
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
    const std::vector<std::uint8_t> jpeg = JpegEncoder::encode(
        unsigned(size.width()), unsigned(size.height()),
        [&](unsigned y, std::uint8_t* row) { paintRow(row, size, int(y), frame, count); });
    // Copies the bytes, since the vector ends with this call.
    return QByteArray(reinterpret_cast<const char*>(jpeg.data()), qsizetype(jpeg.size()));
}

} // namespace testcam
