#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace testcam {

// Encodes a picture as a UVC webcam's MJPEG frame: baseline JPEG at quality 85 with 4:2:2
// chroma subsampling. Plain C++ and libjpeg only, so that the preloaded fake webcam of the tests
// encodes its frames with it too.
class JpegEncoder {
public:
    // Fills row `y` with the picture's width of R, G, B bytes.
    using RowPainter = std::function<void(unsigned y, std::uint8_t* row)>;

    static std::vector<std::uint8_t> encode(unsigned width, unsigned height,
                                            const RowPainter& paintRow);
};

} // namespace testcam
