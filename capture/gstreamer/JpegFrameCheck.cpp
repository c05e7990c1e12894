#include "capture/gstreamer/JpegFrameCheck.h"

namespace {

constexpr std::uint8_t Marker = 0xFF;
constexpr std::uint8_t StartOfImage = 0xD8;
constexpr std::uint8_t EndOfImage = 0xD9;

} // namespace

JpegFrameCheck::Damage JpegFrameCheck::of(const std::uint8_t* data, std::size_t size) {
    if (data == nullptr || size == 0) {
        return Damage::Empty;
    }
    if (size < 4 || data[0] != Marker || data[1] != StartOfImage) {
        return Damage::NotJpeg;
    }
    // Inside the picture a 0xFF byte is always followed by a zero byte or a marker, so the
    // end-of-image marker appears only at its end.
    std::size_t end = size;
    while (end > 4 && data[end - 1] == 0) {
        --end;
    }
    return data[end - 2] == Marker && data[end - 1] == EndOfImage ? Damage::None : Damage::CutShort;
}

const char* JpegFrameCheck::describe(Damage damage) {
    switch (damage) {
    case Damage::Empty:
        return "empty";
    case Damage::NotJpeg:
        return "not JPEG pictures";
    case Damage::CutShort:
        return "cut short";
    case Damage::None:
        break;
    }
    return "whole";
}
