// Writes the fuzzer's seed corpus: small, valid bitmap files of every layout the loader meets
// (header kinds, bit depths, palettes, run-length compression, bit fields, row order, odd
// widths). Usage: make_seeds <folder>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

void put16(Bytes& out, std::uint32_t v) {
    out.push_back(v & 0xff);
    out.push_back((v >> 8) & 0xff);
}

void put32(Bytes& out, std::uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

struct Layout {
    int width = 1;
    int height = 1; // negative: rows stored top-down
    int bitCount = 24;
    std::uint32_t compression = 0; // 0 RGB, 1 RLE8, 2 RLE4, 3 bit fields
    std::uint32_t headerSize = 40; // 12 (OS/2), 40, 108 or 124
    int paletteColours = 0;
    std::vector<std::uint32_t> masks; // red, green, blue (and alpha) for bit fields
};

// A bitmap file: file header, info header, masks after a 40-byte header, palette, body.
Bytes bitmap(const Layout& layout, const Bytes& body) {
    Bytes info;
    put32(info, layout.headerSize);
    if (layout.headerSize == 12) {
        put16(info, layout.width);
        put16(info, layout.height);
        put16(info, 1);
        put16(info, layout.bitCount);
    } else {
        put32(info, layout.width);
        put32(info, std::uint32_t(layout.height));
        put16(info, 1);
        put16(info, layout.bitCount);
        put32(info, layout.compression);
        put32(info, body.size());
        put32(info, 2835);
        put32(info, 2835);
        put32(info, layout.paletteColours);
        put32(info, 0);
        if (layout.headerSize > 40) {
            for (std::size_t i = 0; i < 4; ++i) {
                put32(info, i < layout.masks.size() ? layout.masks[i] : 0);
            }
            put32(info, 0x73524742); // 'sRGB'
            info.resize(layout.headerSize, 0);
        } else {
            for (std::uint32_t mask : layout.masks) {
                put32(info, mask);
            }
        }
    }
    Bytes palette;
    for (int i = 0; i < layout.paletteColours; ++i) {
        palette.push_back(std::uint8_t(i * 37));       // blue
        palette.push_back(std::uint8_t(255 - i * 11)); // green
        palette.push_back(std::uint8_t(i * 101));      // red
        if (layout.headerSize != 12) {
            palette.push_back(0);
        }
    }
    const std::uint32_t offset = 14 + info.size() + palette.size();
    Bytes file = {'B', 'M'};
    put32(file, offset + body.size());
    put32(file, 0);
    put32(file, offset);
    file.insert(file.end(), info.begin(), info.end());
    file.insert(file.end(), palette.begin(), palette.end());
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// Uncompressed rows, each padded to four bytes, with a pattern that differs per pixel. The
// indices of an 8-bit picture stay inside its palette.
Bytes rows(const Layout& layout) {
    const int modulus = layout.bitCount == 8 && layout.paletteColours ? layout.paletteColours : 256;
    const int rows = layout.height < 0 ? -layout.height : layout.height;
    const int rowBytes = (layout.width * layout.bitCount + 31) / 32 * 4;
    const int used = (layout.width * layout.bitCount + 7) / 8;
    Bytes body;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < rowBytes; ++x) {
            body.push_back(x < used ? std::uint8_t((x * 29 + y * 71 + 3) % modulus) : 0);
        }
    }
    return body;
}

void write(const std::string& folder, const std::string& name, const Bytes& bytes) {
    std::ofstream(folder + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Layout plain(int width, int height, int bitCount, int paletteColours = 0) {
    Layout layout;
    layout.width = width;
    layout.height = height;
    layout.bitCount = bitCount;
    layout.paletteColours = paletteColours;
    return layout;
}

Layout compressed(int width, int height, int bitCount, std::uint32_t compression,
                  std::vector<std::uint32_t> masks = {}) {
    Layout layout = plain(width, height, bitCount, bitCount <= 8 ? 1 << bitCount : 0);
    layout.compression = compression;
    layout.masks = std::move(masks);
    return layout;
}

// Run-length data: encoded runs, an absolute run, a delta, end of line and end of bitmap.
const Bytes Rle8Body = {4, 1, 3, 2, 0, 0, 0, 3, 7, 8, 9, 0, 0, 0, 6, 5, 4,
                        1, 0, 0, 0, 2, 2, 1, 0, 0, 8, 3, 0, 0, 8, 4, 0, 1};
const Bytes Rle4Body = {6, 0x12, 0, 4, 0x34, 0x56, 0, 0, 0, 2,    1, 1,
                        3, 0x7f, 0, 0, 6,    0x9a, 0, 0, 6, 0x01, 0, 1};
// Absolute runs of odd length with their padding, a run past the right edge, and the end of
// the bitmap before the last row, which leaves the rest as background.
const Bytes Rle8OddBody = {0, 5, 1, 2, 3, 4, 5, 0, 9, 6, 0, 0, 0, 3, 7, 8, 9, 0, 0, 1};
const Bytes Rle4OddBody = {0, 5, 0x12, 0x34, 0x50, 0, 5, 0xab, 0, 0, 0, 3, 0xcd, 0xe0, 0, 1};
// Every row ends with an end of line, the last one too, and no end-of-bitmap code follows.
const Bytes Rle8RowsBody = {3, 1, 0, 0, 1, 2, 2, 3, 0, 0};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_seeds <folder>\n";
        return 2;
    }
    const std::string folder = argv[1];
    const auto writeRows = [&](const std::string& name, const Layout& layout) {
        write(folder, name, bitmap(layout, rows(layout)));
    };
    writeRows("rgb24-odd-width.bmp", plain(5, 3, 24));
    writeRows("rgb24-top-down.bmp", plain(6, -4, 24));
    writeRows("rgb24-tiny.bmp", plain(1, 1, 24));
    writeRows("rgb32.bmp", plain(4, 4, 32));
    writeRows("rgb16-555.bmp", plain(3, 3, 16));
    writeRows("palette8.bmp", plain(7, 5, 8, 256));
    writeRows("palette8-few-colours.bmp", plain(9, 2, 8, 16));
    writeRows("palette4-odd-width.bmp", plain(9, 3, 4, 16));
    writeRows("palette1-odd-width.bmp", plain(13, 2, 1, 2));
    writeRows("palette1-top-down.bmp", plain(17, -3, 1, 2));
    writeRows("bitfields16-565.bmp", compressed(5, 2, 16, 3, {0xf800, 0x07e0, 0x001f}));
    writeRows("bitfields32.bmp", compressed(3, 3, 32, 3, {0xff0000, 0xff00, 0xff}));
    Layout v4 = compressed(3, 2, 32, 3, {0xff0000, 0xff00, 0xff, 0xff000000});
    v4.headerSize = 108;
    writeRows("bitfields32-alpha-v4.bmp", v4);
    Layout v5 = plain(4, -2, 24);
    v5.headerSize = 124;
    writeRows("rgb24-v5.bmp", v5);
    Layout os2 = plain(3, 2, 24);
    os2.headerSize = 12;
    writeRows("rgb24-os2.bmp", os2);
    Layout os2Palette = plain(5, 2, 8, 256);
    os2Palette.headerSize = 12;
    writeRows("palette8-os2.bmp", os2Palette);
    write(folder, "rle8.bmp", bitmap(compressed(8, 4, 8, 1), Rle8Body));
    write(folder, "rle4.bmp", bitmap(compressed(8, 4, 4, 2), Rle4Body));
    write(folder, "rle8-odd-runs.bmp", bitmap(compressed(7, 4, 8, 1), Rle8OddBody));
    write(folder, "rle4-odd-runs.bmp", bitmap(compressed(7, 3, 4, 2), Rle4OddBody));
    write(folder, "rle8-no-end-code.bmp", bitmap(compressed(3, 2, 8, 1), Rle8RowsBody));
    Layout rle8FewColours = compressed(6, 3, 8, 1);
    rle8FewColours.paletteColours = 4;
    write(folder, "rle8-few-colours.bmp", bitmap(rle8FewColours, Rle8Body));
    writeRows("bitfields16-555.bmp", compressed(4, 3, 16, 3, {0x7c00, 0x03e0, 0x001f}));
    writeRows("bitfields32-10-bit.bmp", compressed(3, 2, 32, 3, {0x3ff00000, 0xffc00, 0x3ff}));
    Layout argb4444 = compressed(5, -2, 16, 3, {0x0f00, 0x00f0, 0x000f, 0xf000});
    argb4444.headerSize = 124;
    writeRows("bitfields16-alpha-v5-top-down.bmp", argb4444);
    Layout rgbInV3 = compressed(3, 3, 32, 3, {0xff, 0xff00, 0xff0000});
    rgbInV3.headerSize = 56;
    writeRows("bitfields32-bgr-56.bmp", rgbInV3);
    Layout os2Mono = plain(11, 2, 1, 2);
    os2Mono.headerSize = 12;
    writeRows("palette1-os2.bmp", os2Mono);
    return 0;
}
