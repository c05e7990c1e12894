#include "capture/gstreamer/FrameFormat.h"

#include "capture/gstref/GstRef.h"

#include <gst/video/gstvideometa.h>
#include <gst/video/video-info.h>

#include <memory>

namespace {

// A sample's buffer, mapped for reading, kept by a picture of it.
struct Mapping {
    GstRef<GstSample> sample;
    GstMapInfo map{};
};

void release(void* mapping) {
    auto* held = static_cast<Mapping*>(mapping);
    gst_buffer_unmap(gst_sample_get_buffer(held->sample.get()), &held->map);
    delete held;
}

} // namespace

namespace FrameFormat {

QImage picture(GstSample* sample) {
    GstVideoInfo info;
    GstBuffer* buffer = sample != nullptr ? gst_sample_get_buffer(sample) : nullptr;
    if (buffer == nullptr || !gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) ||
        GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_BGRx) {
        return {};
    }
    auto mapping = std::make_unique<Mapping>();
    if (!gst_buffer_map(buffer, &mapping->map, GST_MAP_READ)) {
        return {};
    }
    mapping->sample = GstRef<GstSample>::share(sample);
    gsize offset = GST_VIDEO_INFO_PLANE_OFFSET(&info, 0);
    int stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
    // A buffer that describes its own rows (padded to the camera's alignment) is read by them,
    // not by the layout the caps imply.
    if (const GstVideoMeta* meta = gst_buffer_get_video_meta(buffer)) {
        offset = meta->offset[0];
        stride = meta->stride[0];
    }
    const int width = GST_VIDEO_INFO_WIDTH(&info);
    const int height = GST_VIDEO_INFO_HEIGHT(&info);
    if (stride < width * 4 || mapping->map.size < offset + gsize(stride) * gsize(height)) {
        release(mapping.release());
        return {};
    }
    const QImage frame(static_cast<const uchar*>(mapping->map.data + offset), width, height, stride,
                       Image, &release, mapping.get());
    if (frame.isNull()) {
        release(mapping.release());
        return {};
    }
    mapping.release(); // the picture's clean-up owns it now
    return frame;
}

} // namespace FrameFormat
