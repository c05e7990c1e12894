#include "capture/gstreamer/JpegDecoder.h"

#include "capture/gstreamer/FrameFormat.h"

#include <csetjmp>
#include <cstdio>
// jpeglib.h needs FILE and size_t declared before it.
#include <jerror.h>
#include <jpeglib.h>

namespace {

// libjpeg's state for one frame, plain C data only: a fatal error jumps back past everything
// between the setjmp and the call that failed.
struct Decompression {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    std::jmp_buf failed{};
    bool damaged = false;
    char message[JMSG_LENGTH_MAX] = {};
};

Decompression& stateOf(j_common_ptr info) {
    return *static_cast<Decompression*>(info->client_data);
}

[[noreturn]] void fail(j_common_ptr info) {
    Decompression& state = stateOf(info);
    info->err->format_message(info, state.message);
    std::longjmp(state.failed, 1);
}

// Warnings that mean the picture lacks data, which the decoder then makes up; others (stray
// bytes between a frame's parts, which many webcams send) leave the picture whole.
void warnOrTrace(j_common_ptr info, int level) {
    const int code = info->err->msg_code;
    if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER)) {
        Decompression& state = stateOf(info);
        if (!state.damaged) {
            info->err->format_message(info, state.message);
        }
        state.damaged = true;
    }
}

void begin(Decompression& state, const std::uint8_t* data, std::size_t size) {
    state.info.client_data = &state;
    state.info.err = jpeg_std_error(&state.errors);
    state.errors.error_exit = &fail;
    state.errors.emit_message = &warnOrTrace;
    jpeg_create_decompress(&state.info);
    jpeg_mem_src(&state.info, data, static_cast<unsigned long>(size));
}

// Reads the header and sets the output up; false when it cannot be read.
bool readHeader(Decompression& state, const std::uint8_t* data, std::size_t size, int denominator,
                bool fast, J_COLOR_SPACE pixels = JCS_EXT_BGRX) {
    if (setjmp(state.failed) != 0) {
        return false;
    }
    begin(state, data, size);
    jpeg_read_header(&state.info, TRUE);
    state.info.scale_num = 1;
    state.info.scale_denom = unsigned(denominator);
    state.info.out_color_space = pixels;
    // The preview's pictures are small and moving: the fast transform and plain chroma
    // upsampling. A saved picture gets the accurate ones.
    state.info.dct_method = fast ? JDCT_IFAST : JDCT_ISLOW;
    state.info.do_fancy_upsampling = fast ? FALSE : TRUE;
    jpeg_calc_output_dimensions(&state.info);
    return true;
}

// Decodes into `pixels`, rows `stride` bytes apart; false on a fatal error.
bool readPixels(Decompression& state, std::uint8_t* pixels, std::ptrdiff_t stride) {
    if (setjmp(state.failed) != 0) {
        return false;
    }
    jpeg_start_decompress(&state.info);
    while (state.info.output_scanline < state.info.output_height) {
        JSAMPROW row = pixels + stride * std::ptrdiff_t(state.info.output_scanline);
        jpeg_read_scanlines(&state.info, &row, 1);
        // A frame that lacks data gives no picture: the rows the decoder would make up for it
        // are not worth decoding.
        if (state.damaged) {
            jpeg_abort_decompress(&state.info);
            return true;
        }
    }
    jpeg_finish_decompress(&state.info);
    return true;
}

// Why libjpeg stopped, in its own words where it gave any.
QString failureOf(const Decompression& state) {
    return state.message[0] != 0 ? QString::fromLatin1(state.message)
                                 : QStringLiteral("it could not be decoded");
}

// Decodes the pixels of a frame whose header was read and ends the decompression: why the frame
// did not decode whole, empty when it did.
QString readWhole(Decompression& state, std::uint8_t* pixels, std::ptrdiff_t stride) {
    const bool read = readPixels(state, pixels, stride);
    jpeg_destroy_decompress(&state.info);
    return read && !state.damaged ? QString() : failureOf(state);
}

QSize headerSize(const std::uint8_t* data, std::size_t size) {
    Decompression state;
    const bool read = readHeader(state, data, size, 1, true);
    const QSize frame =
        read ? QSize(int(state.info.image_width), int(state.info.image_height)) : QSize();
    jpeg_destroy_decompress(&state.info);
    return frame;
}

} // namespace

int JpegDecoder::scaleDenominator(QSize frame, QSize atLeast) {
    if (atLeast.isEmpty()) {
        return 1;
    }
    for (const int denominator : {8, 4, 2}) {
        // The decoder rounds a scaled size up.
        const int width = (frame.width() + denominator - 1) / denominator;
        const int height = (frame.height() + denominator - 1) / denominator;
        if (width >= atLeast.width() && height >= atLeast.height()) {
            return denominator;
        }
    }
    return 1;
}

QSize JpegDecoder::frameSize(const std::uint8_t* data, std::size_t size) {
    return data != nullptr && size > 0 ? headerSize(data, size) : QSize();
}

QString JpegDecoder::refusal(QSize frame) {
    if (frame.isEmpty()) {
        return QStringLiteral("its header cannot be read");
    }
    if (qint64(frame.width()) * frame.height() > MaxPixels) {
        return QStringLiteral("its header claims more pixels than a picture can have");
    }
    return {};
}

JpegDecoder::Decoded JpegDecoder::decode(const std::uint8_t* data, std::size_t size, QSize atLeast,
                                         QImage reuse) {
    const QSize frame = frameSize(data, size);
    if (const QString refused = refusal(frame); !refused.isEmpty()) {
        return {{}, refused};
    }
    Decompression state;
    if (!readHeader(state, data, size, scaleDenominator(frame, atLeast), !atLeast.isEmpty())) {
        jpeg_destroy_decompress(&state.info);
        return {{}, failureOf(state)};
    }
    const QSize output(int(state.info.output_width), int(state.info.output_height));
    QImage picture = reuse.size() == output && reuse.format() == FrameFormat::Image
                         ? std::move(reuse)
                         : QImage(output, FrameFormat::Image);
    if (picture.isNull()) {
        jpeg_destroy_decompress(&state.info);
        return {{}, QStringLiteral("there is no memory for the picture")};
    }
    const QString failure = readWhole(state, picture.bits(), picture.bytesPerLine());
    return failure.isEmpty() ? Decoded{picture, {}} : Decoded{{}, failure};
}

QString JpegDecoder::decodeInto(const std::uint8_t* data, std::size_t size, QSize frame,
                                std::uint8_t* top, std::ptrdiff_t stride) {
    Decompression state;
    if (!readHeader(state, data, size, 1, false, JCS_EXT_BGR)) {
        jpeg_destroy_decompress(&state.info);
        return failureOf(state);
    }
    if (QSize(int(state.info.output_width), int(state.info.output_height)) != frame) {
        jpeg_destroy_decompress(&state.info);
        return QStringLiteral("its size is not the one it was taken for");
    }
    return readWhole(state, top, stride);
}
