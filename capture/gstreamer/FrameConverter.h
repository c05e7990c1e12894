#pragma once
#include "capture/gstref/GstRef.h"

#include <gst/gst.h>
#include <gst/video/video.h>

#include <QImage>
#include <QSize>
#include <QString>

// Turns a camera's frame, in whatever raw format its source delivers or as MJPEG, into a picture
// in the frame format (FrameFormat::Image) of a given size, converting and scaling in one pass
// (an MJPEG frame is decoded scaled, JpegDecoder), or into a bitmap file of the whole frame. The
// converter is kept while the frames' format and the size stay the same, since making one costs
// more than a small conversion. Scaling picks the nearest pixel: the live picture moves, and a
// saved picture is never scaled.
class FrameConverter {
public:
    // `threads` share each conversion of a raw frame at its own size, a band of its rows each.
    explicit FrameConverter(unsigned threads = 1) : m_threads(threads) {}
    ~FrameConverter();
    FrameConverter(const FrameConverter&) = delete;
    FrameConverter& operator=(const FrameConverter&) = delete;

    // The sample's frame at `size` (its own size when empty); null when the sample holds no raw
    // video frame. A frame already in the frame format at its own size is not copied. `reuse`,
    // a picture no longer needed, lends its memory when it has the right size.
    QImage convert(GstSample* sample, QSize size = {}, QImage reuse = {});

    // The sample's whole frame as a bitmap file (DibWriter); empty when it cannot be made one.
    // `reuse`, a file no longer needed, lends its memory. A raw frame goes through a picture in
    // the frame format, made in the memory of `canvas`, which then holds it for the next frame.
    QByteArray convertToDib(GstSample* sample, QByteArray reuse, QImage& canvas);

    // The size of the sample's frame; empty when it holds no raw video frame.
    static QSize frameSize(GstSample* sample);
    // True when the sample's frame is already a picture of `size`: convert() then hands out the
    // frame itself, which holds the camera's buffer, not a picture with memory of its own.
    static bool passesThrough(GstSample* sample, QSize size);

private:
    static bool passesThrough(const GstVideoInfo& in, QSize size);
    unsigned threadsFor(const GstVideoInfo& in) const;
    bool prepare(const GstVideoInfo& in, QSize size);
    bool convertInto(QImage& picture, const GstVideoInfo& in, GstBuffer* buffer);
    static bool isJpeg(GstCaps* caps);
    QImage convertJpeg(GstBuffer* buffer, QSize size, QImage reuse);
    QByteArray jpegToDib(GstBuffer* buffer, QByteArray reuse);
    void report(const QString& frame, QSize size, const QString& reason);

    unsigned m_threads;
    GstVideoConverter* m_converter = nullptr;
    GstVideoInfo m_in{};
    QSize m_size;
    // The last failure logged.
    QString m_reported;
    // The last MJPEG frame decoded at the decoder's scale, before it was scaled to its size.
    QImage m_decoded;
};
