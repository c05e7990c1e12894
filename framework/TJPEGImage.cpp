#include "framework/TJPEGImage.h"

#include "errors/Exception.h"

#include "io/AtomicFile.h"

#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

namespace {

constexpr int Quality = 90;

// libjpeg reports a fatal error by calling error_exit, which must not return. It jumps back to
// the encoder's setjmp; only plain C data lives in the frames it leaves.
struct JumpingErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void exitWithJump(j_common_ptr cinfo) {
    auto* errors = reinterpret_cast<JumpingErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, errors->message);
    std::longjmp(errors->jump, 1);
}

void ignoreMessage(j_common_ptr) {}

// A destination that collects the output in a QByteArray, a chunk at a time.
struct ByteArrayDestination {
    jpeg_destination_mgr pub;
    QByteArray* bytes;
    JOCTET chunk[64 * 1024];
};

bool append(QByteArray* bytes, const JOCTET* data, size_t size) noexcept {
    try {
        bytes->append(reinterpret_cast<const char*>(data), qsizetype(size));
        return true;
    } catch (...) {
        return false;
    }
}

void initDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<ByteArrayDestination*>(cinfo->dest);
    dest->pub.next_output_byte = dest->chunk;
    dest->pub.free_in_buffer = sizeof dest->chunk;
}

boolean emptyOutputBuffer(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<ByteArrayDestination*>(cinfo->dest);
    if (!append(dest->bytes, dest->chunk, sizeof dest->chunk)) {
        ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    }
    initDestination(cinfo);
    return TRUE;
}

void termDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<ByteArrayDestination*>(cinfo->dest);
    if (!append(dest->bytes, dest->chunk, sizeof dest->chunk - dest->pub.free_in_buffer)) {
        ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    }
}

// Encodes the picture's rows, top row first, from its 32-bit pixels: libjpeg reads the red,
// green and blue bytes in place, so no 24-bit copy of the picture is made. Returns false with
// libjpeg's text in `message` on a failure. Every local here is plain C data, so the jump back from
// exitWithJump is safe.
bool encodeRgb(const QImage& picture, QByteArray* output, char* message) {
    jpeg_compress_struct cinfo{};
    JumpingErrorManager errors{};
    ByteArrayDestination dest{};

    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = exitWithJump;
    errors.pub.output_message = ignoreMessage;
    errors.message[0] = '\0';
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_compress(&cinfo);
        std::memcpy(message, errors.message, JMSG_LENGTH_MAX);
        return false;
    }
    jpeg_create_compress(&cinfo);

    dest.bytes = output;
    dest.pub.init_destination = initDestination;
    dest.pub.empty_output_buffer = emptyOutputBuffer;
    dest.pub.term_destination = termDestination;
    cinfo.dest = &dest.pub;

    cinfo.image_width = JDIMENSION(picture.width());
    cinfo.image_height = JDIMENSION(picture.height());
    cinfo.input_components = 4;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    cinfo.in_color_space = JCS_EXT_BGRX;
#else
    cinfo.in_color_space = JCS_EXT_XRGB;
#endif
    jpeg_set_defaults(&cinfo);
    cinfo.dct_method = JDCT_FLOAT;
    jpeg_set_quality(&cinfo, Quality, TRUE);

    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(picture.constScanLine(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace

void TJPEGImage::Assign(const QImage& picture) {
    // Opaque 32-bit pixels; a picture that has them already is shared, not copied.
    m_picture = picture.convertToFormat(QImage::Format_RGB32);
}

QByteArray TJPEGImage::Encode() const {
    QByteArray output;
    char message[JMSG_LENGTH_MAX] = {};
    if (!encodeRgb(m_picture, &output, message)) {
        throw Exception(QString::fromLocal8Bit(message));
    }
    return output;
}

void TJPEGImage::SaveToFile(const QString& fileName) const {
    const QByteArray bytes = Encode();
    // A file chosen by the user is saved as an ordinary save would, but whole or not at all.
    if (AtomicFile::write(fileName, bytes.constData(), bytes.size(),
                          AtomicFile::Existing::Update) != 0) {
        throw EFCreateError(fileName);
    }
}
