#include "capture/gstreamer/FrameConverter.h"

#include "capture/gstreamer/CaptureLog.h"
#include "capture/gstreamer/DibWriter.h"
#include "capture/gstreamer/FrameFormat.h"
#include "capture/gstreamer/JpegDecoder.h"

namespace {

QString describeFrame(const GstVideoInfo& info) {
    return QStringLiteral("%1 %2×%3")
        .arg(QString::fromLatin1(gst_video_format_to_string(GST_VIDEO_INFO_FORMAT(&info))))
        .arg(GST_VIDEO_INFO_WIDTH(&info))
        .arg(GST_VIDEO_INFO_HEIGHT(&info));
}

QString describeCaps(GstCaps* caps) {
    gchar* text = caps != nullptr ? gst_caps_to_string(caps) : nullptr;
    QString described = QString::fromUtf8(text != nullptr ? text : "no format");
    g_free(text);
    return described;
}

} // namespace

FrameConverter::~FrameConverter() {
    if (m_converter != nullptr) {
        gst_video_converter_free(m_converter);
    }
}

QSize FrameConverter::frameSize(GstSample* sample) {
    GstVideoInfo info;
    if (sample == nullptr || !gst_video_info_from_caps(&info, gst_sample_get_caps(sample))) {
        return {};
    }
    return QSize(GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info));
}

bool FrameConverter::passesThrough(GstSample* sample, QSize size) {
    GstVideoInfo info;
    return sample != nullptr && gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) &&
           passesThrough(info, size);
}

bool FrameConverter::passesThrough(const GstVideoInfo& in, QSize size) {
    return GST_VIDEO_INFO_FORMAT(&in) == GST_VIDEO_FORMAT_BGRx &&
           size == QSize(GST_VIDEO_INFO_WIDTH(&in), GST_VIDEO_INFO_HEIGHT(&in));
}

bool FrameConverter::prepare(const GstVideoInfo& in, QSize size) {
    if (m_converter != nullptr && size == m_size && gst_video_info_is_equal(&in, &m_in)) {
        return true;
    }
    if (m_converter != nullptr) {
        gst_video_converter_free(m_converter);
        m_converter = nullptr;
    }
    GstVideoInfo out;
    gst_video_info_set_format(&out, GST_VIDEO_FORMAT_BGRx, guint(size.width()),
                              guint(size.height()));
    // The converter changes pixels, not time: the rate and pixel shape stay the camera's.
    GST_VIDEO_INFO_FPS_N(&out) = GST_VIDEO_INFO_FPS_N(&in);
    GST_VIDEO_INFO_FPS_D(&out) = GST_VIDEO_INFO_FPS_D(&in);
    GST_VIDEO_INFO_PAR_N(&out) = GST_VIDEO_INFO_PAR_N(&in);
    GST_VIDEO_INFO_PAR_D(&out) = GST_VIDEO_INFO_PAR_D(&in);
    // Only the colour matrix changes: the camera's transfer and primaries are kept, as a
    // converter element keeps them; converting those too would cost a pass per pixel.
    out.colorimetry.transfer = in.colorimetry.transfer;
    out.colorimetry.primaries = in.colorimetry.primaries;
    // At the frame's own size GStreamer's defaults hold, in the threads asked for where a band
    // of rows can be converted on its own; scaling picks the nearest pixel, in one thread, since
    // the preview runs at most 30 times a second.
    GstStructure* config = nullptr;
    if (size == QSize(GST_VIDEO_INFO_WIDTH(&in), GST_VIDEO_INFO_HEIGHT(&in))) {
        if (const unsigned threads = threadsFor(in); threads > 1) {
            config = gst_structure_new("config", GST_VIDEO_CONVERTER_OPT_THREADS, G_TYPE_UINT,
                                       threads, nullptr);
        }
    } else {
        config = gst_structure_new(
            "config", GST_VIDEO_CONVERTER_OPT_RESAMPLER_METHOD, GST_TYPE_VIDEO_RESAMPLER_METHOD,
            GST_VIDEO_RESAMPLER_METHOD_NEAREST, GST_VIDEO_CONVERTER_OPT_CHROMA_RESAMPLER_METHOD,
            GST_TYPE_VIDEO_RESAMPLER_METHOD, GST_VIDEO_RESAMPLER_METHOD_NEAREST,
            GST_VIDEO_CONVERTER_OPT_DITHER_METHOD, GST_TYPE_VIDEO_DITHER_METHOD,
            GST_VIDEO_DITHER_NONE, GST_VIDEO_CONVERTER_OPT_THREADS, G_TYPE_UINT, 1u, nullptr);
    }
    m_converter = gst_video_converter_new(const_cast<GstVideoInfo*>(&in), &out, config);
    m_in = in;
    m_size = size;
    return m_converter != nullptr;
}

// Where two rows share their colour (I420, NV12), one thread converts the frame: in several,
// GStreamer 1.22 gives the lower half of an NV12 or NV21 frame the wrong colours. Where each row
// carries its own (YUY2, which a UVC webcam sends, and every RGB format), rows go in bands.
unsigned FrameConverter::threadsFor(const GstVideoInfo& in) const {
    const GstVideoFormatInfo* format = in.finfo;
    for (guint component = 0; component < GST_VIDEO_FORMAT_INFO_N_COMPONENTS(format); ++component) {
        if (GST_VIDEO_FORMAT_INFO_H_SUB(format, component) != 0) {
            return 1;
        }
    }
    return m_threads;
}

QImage FrameConverter::convert(GstSample* sample, QSize size, QImage reuse) {
    GstVideoInfo in;
    GstBuffer* buffer = sample != nullptr ? gst_sample_get_buffer(sample) : nullptr;
    if (buffer != nullptr && isJpeg(gst_sample_get_caps(sample))) {
        return convertJpeg(buffer, size, std::move(reuse));
    }
    if (buffer == nullptr || !gst_video_info_from_caps(&in, gst_sample_get_caps(sample)) ||
        GST_VIDEO_INFO_FORMAT(&in) == GST_VIDEO_FORMAT_ENCODED) {
        report(describeCaps(sample != nullptr ? gst_sample_get_caps(sample) : nullptr), size,
               QStringLiteral("it is no raw video frame"));
        return {};
    }
    if (size.isEmpty()) {
        size = QSize(GST_VIDEO_INFO_WIDTH(&in), GST_VIDEO_INFO_HEIGHT(&in));
    }
    if (passesThrough(in, size)) {
        QImage frame = FrameFormat::picture(sample);
        if (frame.isNull()) {
            report(describeFrame(in), size,
                   QStringLiteral("its buffer cannot be read or is smaller than its format"));
        }
        return frame;
    }
    if (!prepare(in, size)) {
        report(describeFrame(in), size, QStringLiteral("GStreamer has no conversion for it"));
        return {};
    }
    // Writing into the previous picture's memory, when nothing else holds it, spares the page
    // faults of a fresh frame-sized allocation every time.
    QImage picture = reuse.size() == size && reuse.format() == FrameFormat::Image &&
                             reuse.bytesPerLine() == size.width() * 4
                         ? std::move(reuse)
                         : QImage(size, FrameFormat::Image);
    if (picture.isNull()) {
        report(describeFrame(in), size, QStringLiteral("there is no memory for the picture"));
        return {};
    }
    if (!convertInto(picture, in, buffer)) {
        report(describeFrame(in), size, QStringLiteral("its buffer cannot be read"));
        return {};
    }
    return picture;
}

bool FrameConverter::isJpeg(GstCaps* caps) {
    const GstStructure* structure =
        caps != nullptr && gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0) : nullptr;
    return structure != nullptr && gst_structure_has_name(structure, "image/jpeg");
}

// An MJPEG frame is decoded only now that it is shown or saved: for the preview scaled down in
// the decoder to about the size it is shown, then to that size exactly.
QImage FrameConverter::convertJpeg(GstBuffer* buffer, QSize size, QImage reuse) {
    GstMapInfo map{};
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        report(QStringLiteral("MJPEG"), size, QStringLiteral("its buffer cannot be read"));
        return {};
    }
    const QSize frame = JpegDecoder::frameSize(map.data, map.size);
    const bool ownSize = size.isEmpty() || size == frame;
    JpegDecoder::Decoded decoded =
        JpegDecoder::decode(map.data, map.size, ownSize ? QSize() : size,
                            ownSize ? std::move(reuse) : std::exchange(m_decoded, QImage()));
    gst_buffer_unmap(buffer, &map);
    if (decoded.picture.isNull()) {
        report(frame.isEmpty()
                   ? QStringLiteral("MJPEG")
                   : QStringLiteral("MJPEG %1×%2").arg(frame.width()).arg(frame.height()),
               ownSize ? frame : size, decoded.failure);
        return {};
    }
    if (ownSize || decoded.picture.size() == size) {
        return decoded.picture;
    }
    QImage shown = decoded.picture.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    m_decoded = std::move(decoded.picture); // its memory serves the next frame's decode
    return shown;
}

bool FrameConverter::convertInto(QImage& picture, const GstVideoInfo& in, GstBuffer* buffer) {
    GstVideoFrame source;
    if (!gst_video_frame_map(&source, &in, buffer, GST_MAP_READ)) {
        return false;
    }
    GstVideoInfo outInfo;
    gst_video_info_set_format(&outInfo, GST_VIDEO_FORMAT_BGRx, guint(picture.width()),
                              guint(picture.height()));
    outInfo.stride[0] = int(picture.bytesPerLine());
    outInfo.size = gsize(picture.sizeInBytes());
    // The picture's own pixels, lent to GStreamer for the conversion only.
    const GstRef<GstBuffer> pixels = GstRef<GstBuffer>::adopt(gst_buffer_new_wrapped_full(
        GstMemoryFlags(0), picture.bits(), outInfo.size, 0, outInfo.size, nullptr, nullptr));
    GstVideoFrame target;
    if (!gst_video_frame_map(&target, &outInfo, pixels.get(), GST_MAP_WRITE)) {
        gst_video_frame_unmap(&source);
        return false;
    }
    gst_video_converter_frame(m_converter, &source, &target);
    gst_video_frame_unmap(&target);
    gst_video_frame_unmap(&source);
    return true;
}

// A raw frame's picture is packed into the file's rows: GStreamer's own packing into 24-bit rows
// takes longer than converting and packing together. The picture is kept for the next save,
// unless it is the camera's own frame, which must go back to the camera. An MJPEG frame is
// decoded straight into the file's rows.
QByteArray FrameConverter::convertToDib(GstSample* sample, QByteArray reuse, QImage& canvas) {
    GstBuffer* buffer = sample != nullptr ? gst_sample_get_buffer(sample) : nullptr;
    if (buffer != nullptr && isJpeg(gst_sample_get_caps(sample))) {
        return jpegToDib(buffer, std::move(reuse));
    }
    const QImage picture = convert(sample, {}, std::move(canvas));
    QByteArray file = DibWriter::encode(picture, std::move(reuse));
    canvas = passesThrough(sample, picture.size()) ? QImage() : picture;
    return file;
}

QByteArray FrameConverter::jpegToDib(GstBuffer* buffer, QByteArray reuse) {
    GstMapInfo map{};
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        report(QStringLiteral("MJPEG"), {}, QStringLiteral("its buffer cannot be read"));
        return {};
    }
    const QSize frame = JpegDecoder::frameSize(map.data, map.size);
    QString failure = JpegDecoder::refusal(frame);
    QByteArray file;
    if (failure.isEmpty()) {
        file = DibWriter::blank(frame, std::move(reuse));
        const DibWriter::Rows rows = DibWriter::rows(file, frame);
        failure = JpegDecoder::decodeInto(map.data, map.size, frame, rows.top, rows.stride);
    }
    gst_buffer_unmap(buffer, &map);
    if (!failure.isEmpty()) {
        report(frame.isEmpty()
                   ? QStringLiteral("MJPEG")
                   : QStringLiteral("MJPEG %1×%2").arg(frame.width()).arg(frame.height()),
               frame, failure);
        return {};
    }
    return file;
}

// A frame that cannot be made a picture is dropped, and the log says why once for each kind of
// frame and size, not for every frame of a camera that sends only such frames.
void FrameConverter::report(const QString& frame, QSize size, const QString& reason) {
    const QString picture =
        size.isEmpty() ? QStringLiteral("a picture")
                       : QStringLiteral("a %1×%2 picture").arg(size.width()).arg(size.height());
    const QString failure =
        QStringLiteral("a camera frame (%1) could not be made %2: %3").arg(frame, picture, reason);
    if (failure != m_reported) {
        m_reported = failure;
        qCWarning(captureLog).noquote() << failure;
    }
}
