#pragma once
#include <cstddef>
#include <cstdint>

// Whether a camera's MJPEG frame holds a whole picture. Webcams on a flaky USB link, and many
// with their first frames, send frames cut short, frames of stray bytes or frames with no bytes
// at all; a decoder fills a frame cut short with grey without a word, and a picture taken from
// it would be damaged. A whole frame starts with the start-of-image marker and ends with the
// end-of-image marker, after which a camera may pad it with zero bytes.
class JpegFrameCheck {
public:
    enum class Damage {
        None,     // a whole frame
        Empty,    // no bytes at all
        NotJpeg,  // does not start as a JPEG picture does
        CutShort, // starts as one but does not end as one
    };

    static Damage of(const std::uint8_t* data, std::size_t size);
    // A few words for the log: "cut short", ...
    static const char* describe(Damage damage);
};
