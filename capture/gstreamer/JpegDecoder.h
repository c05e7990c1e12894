#pragma once
#include "io/BmpDecoder.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <cstddef>
#include <cstdint>

// Decodes a camera's MJPEG frame with libjpeg-turbo into a picture in the frame format. A frame
// for the preview is decoded scaled down inside the decoder, by 1/2, 1/4 or 1/8, to the smallest
// size that still covers the size it is shown at: a 1920 × 1080 frame shown 289 pixels wide is
// decoded at 1/4, at a fraction of a full decode's work, and the few pixels more are dropped
// when the picture is scaled to the shown size. A frame that is saved is decoded whole.
//
// A frame that decodes only with data missing (cut short, or its data ending early) is damaged:
// the decoder would fill the rest with grey. It gives no picture, and says why.
class JpegDecoder {
public:
    struct Decoded {
        QImage picture;  // null when the frame could not be decoded whole
        QString failure; // why not
    };

    // The frame at its own size, or, when `atLeast` is not empty, scaled down to the smallest of
    // the decoder's sizes that is at least as wide and as high (its own size when none is
    // smaller). `reuse`, a picture no longer needed, lends its memory when it has the right size.
    static Decoded decode(const std::uint8_t* data, std::size_t size, QSize atLeast = {},
                          QImage reuse = {});
    // Decodes the frame whole, as a saved frame is, into 24-bit pixels in a bitmap file's order
    // (blue, green, red): its top row at `top`, rows `stride` bytes apart (negative for a file
    // that keeps them bottom-up). The frame must be of `frame` size. Empty when it decoded whole,
    // otherwise why not; the pixels are then partly written.
    static QString decodeInto(const std::uint8_t* data, std::size_t size, QSize frame,
                              std::uint8_t* top, std::ptrdiff_t stride);
    // The most pixels a frame may have: a saved frame must load back as a bitmap. Only a damaged
    // header claims more (up to 65500x65500), and nothing is allocated for it.
    static constexpr qint64 MaxPixels = BmpDecoder::MaxPixels;
    // Why a frame of `frame` size, from frameSize(), is not decoded; empty when it may be.
    static QString refusal(QSize frame);
    // The frame's own size; empty when its header cannot be read.
    static QSize frameSize(const std::uint8_t* data, std::size_t size);
    // How far the decoder scales a frame of `frame` size down for a picture of at least
    // `atLeast`: 1, 2, 4 or 8.
    static int scaleDenominator(QSize frame, QSize atLeast);
};
