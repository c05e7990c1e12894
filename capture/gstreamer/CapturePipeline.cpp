#include "capture/gstreamer/CapturePipeline.h"

#include <gst/app/gstappsink.h>
#include <gst/video/video-info.h>

CapturePipeline::CapturePipeline(GstDevice* device, const CaptureMode& mode, QObject* context,
                                 std::function<void()> onFailure)
    : captureMode(mode), failureContext(context), failureHandler(std::move(onFailure)) {
    if (!build(device)) {
        stop();
        failure = true;
    }
}

CapturePipeline::~CapturePipeline() {
    stop();
}

namespace {

GstElement* makeElement(const char* factory) {
    return gst_element_factory_make(factory, nullptr);
}

GstElement* makeCapsFilter(GstCaps* caps) {
    GstElement* filter = makeElement("capsfilter");
    if (filter != nullptr) {
        g_object_set(filter, "caps", caps, nullptr);
    }
    gst_caps_unref(caps);
    return filter;
}

} // namespace

bool CapturePipeline::build(GstDevice* device) {
    sourceElement = gst_device_create_element(device, nullptr);
    if (sourceElement == nullptr) {
        return false;
    }
    gst_object_ref_sink(sourceElement);
    pipeline = gst_pipeline_new("vistrel-capture");

    const bool fixedMode = captureMode.isValid();
    GstElement* modeFilter = makeCapsFilter(fixedMode ? captureMode.toCaps() : gst_caps_new_any());
    GstElement* decoder = fixedMode && captureMode.isJpeg() ? makeElement("jpegdec") : nullptr;
    GstElement* convert = makeElement("videoconvert");
    GstElement* sink = makeElement("appsink");
    GstElement* outFilter = makeCapsFilter(gst_caps_from_string("video/x-raw,format=BGRx"));
    if (modeFilter == nullptr || convert == nullptr || sink == nullptr || outFilter == nullptr ||
        (captureMode.isJpeg() && fixedMode && decoder == nullptr)) {
        for (GstElement* e : {modeFilter, decoder, convert, sink, outFilter}) {
            if (e != nullptr) {
                gst_object_unref(gst_object_ref_sink(e));
            }
        }
        return false;
    }

    g_object_set(sink, "max-buffers", 1u, "drop", TRUE, "sync", FALSE, "emit-signals", FALSE,
                 nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &CapturePipeline::newSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);

    gst_bin_add_many(GST_BIN(pipeline), sourceElement, modeFilter, convert, outFilter, sink,
                     nullptr);
    bool linked = gst_element_link(sourceElement, modeFilter);
    if (decoder != nullptr) {
        gst_bin_add(GST_BIN(pipeline), decoder);
        linked = linked && gst_element_link_many(modeFilter, decoder, convert, nullptr);
    } else {
        linked = linked && gst_element_link(modeFilter, convert);
    }
    linked = linked && gst_element_link_many(convert, outFilter, sink, nullptr);

    GstBus* bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, &CapturePipeline::busMessage, this, nullptr);
    gst_object_unref(bus);
    return linked;
}

void CapturePipeline::stop() {
    if (pipeline != nullptr) {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        GstBus* bus = gst_element_get_bus(pipeline);
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        gst_object_unref(pipeline);
        pipeline = nullptr;
    }
    if (sourceElement != nullptr) {
        gst_object_unref(sourceElement);
        sourceElement = nullptr;
    }
    std::lock_guard guard(lock);
    if (latest != nullptr) {
        gst_sample_unref(latest);
        latest = nullptr;
    }
}

bool CapturePipeline::start(std::chrono::milliseconds bound) {
    if (pipeline == nullptr || hasFailed()) {
        return false;
    }
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        stop();
        return false;
    }
    if (!waitForFrame(bound)) {
        stop();
        return false;
    }
    return true;
}

bool CapturePipeline::waitForFrame(std::chrono::milliseconds bound) {
    std::unique_lock guard(lock);
    arrived.wait_for(guard, bound, [this] { return frames > 0 || failure; });
    return frames > 0 && !failure;
}

GstSample* CapturePipeline::newest(std::uint64_t* sequence) const {
    std::lock_guard guard(lock);
    if (sequence != nullptr) {
        *sequence = frames;
    }
    return latest != nullptr ? gst_sample_ref(latest) : nullptr;
}

std::uint64_t CapturePipeline::frameCount() const {
    std::lock_guard guard(lock);
    return frames;
}

bool CapturePipeline::hasFailed() const {
    std::lock_guard guard(lock);
    return failure;
}

QSize CapturePipeline::frameSize() const {
    std::lock_guard guard(lock);
    return size;
}

GstFlowReturn CapturePipeline::newSample(GstAppSink* sink, gpointer self) {
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (sample == nullptr) {
        return GST_FLOW_EOS;
    }
    static_cast<CapturePipeline*>(self)->onSample(sample);
    return GST_FLOW_OK;
}

void CapturePipeline::onSample(GstSample* sample) {
    GstSample* previous = nullptr;
    {
        std::lock_guard guard(lock);
        if (frames == 0) {
            GstVideoInfo info;
            if (gst_video_info_from_caps(&info, gst_sample_get_caps(sample))) {
                size = QSize(GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info));
            }
        }
        previous = latest;
        latest = sample;
        ++frames;
    }
    arrived.notify_all();
    if (previous != nullptr) {
        gst_sample_unref(previous);
    }
}

GstBusSyncReply CapturePipeline::busMessage(GstBus*, GstMessage* message, gpointer self) {
    const GstMessageType type = GST_MESSAGE_TYPE(message);
    if (type == GST_MESSAGE_ERROR || type == GST_MESSAGE_EOS) {
        static_cast<CapturePipeline*>(self)->onBusFailure();
    }
    gst_message_unref(message);
    return GST_BUS_DROP;
}

void CapturePipeline::onBusFailure() {
    {
        std::lock_guard guard(lock);
        if (failure) {
            return;
        }
        failure = true;
    }
    arrived.notify_all();
    // Called on a GStreamer thread: the user-interface thread learns of it through its own
    // event queue, so this does not depend on which event dispatcher Qt uses.
    QMetaObject::invokeMethod(failureContext, failureHandler, Qt::QueuedConnection);
}
