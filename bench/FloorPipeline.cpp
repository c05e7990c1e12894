#include "FloorPipeline.h"

#include "Measure.h"

#include <chrono>
#include <thread>

FloorPipeline::FloorPipeline(GstDevice* device, GstCaps* caps) {
    pipeline = gst_pipeline_new("bench-floor");
    GstElement* source = gst_device_create_element(device, nullptr);
    GstElement* modeFilter = gst_element_factory_make("capsfilter", nullptr);
    GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
    GstElement* outFilter = gst_element_factory_make("capsfilter", nullptr);
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    g_object_set(modeFilter, "caps", caps, nullptr);
    GstCaps* bgrx = gst_caps_from_string("video/x-raw,format=BGRx");
    g_object_set(outFilter, "caps", bgrx, nullptr);
    gst_caps_unref(bgrx);
    // The program's appsink does not synchronise to the clock either.
    g_object_set(sink, "sync", FALSE, nullptr);
    gst_bin_add_many(GST_BIN(pipeline), source, modeFilter, convert, outFilter, sink, nullptr);
    gst_element_link_many(source, modeFilter, convert, outFilter, sink, nullptr);
    sinkPad = gst_element_get_static_pad(sink, "sink");
    gst_pad_add_probe(sinkPad, GST_PAD_PROBE_TYPE_BUFFER, &FloorPipeline::onBuffer, this, nullptr);
}

FloorPipeline::~FloorPipeline() {
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sinkPad);
    gst_object_unref(pipeline);
}

double FloorPipeline::cpuPerFrame(int warmUpFrames, int measuredFrames) {
    warmUp = warmUpFrames;
    frames = measuredFrames;
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        return 0;
    }
    const double deadline = Measure::wallSeconds() + 10 + (warmUp + frames) / 10.0;
    while (!finished && Measure::wallSeconds() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    return finished ? (lastCpu - firstCpu) / frames : 0;
}

GstPadProbeReturn FloorPipeline::onBuffer(GstPad*, GstPadProbeInfo*, gpointer data) {
    auto* self = static_cast<FloorPipeline*>(data);
    const int count = ++self->arrived;
    if (count == self->warmUp) {
        self->firstCpu = Measure::cpuSeconds();
    } else if (count == self->warmUp + self->frames) {
        self->lastCpu = Measure::cpuSeconds();
        self->finished = true;
    }
    return GST_PAD_PROBE_OK;
}
