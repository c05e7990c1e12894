#include "FloorPipeline.h"

#include "Measure.h"

#include <chrono>
#include <thread>

FloorPipeline::FloorPipeline(GstDevice* device, GstCaps* caps) {
    m_pipeline = gst_pipeline_new("bench-floor");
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
    gst_bin_add_many(GST_BIN(m_pipeline), source, modeFilter, convert, outFilter, sink, nullptr);
    gst_element_link_many(source, modeFilter, convert, outFilter, sink, nullptr);
    m_sinkPad = gst_element_get_static_pad(sink, "sink");
    gst_pad_add_probe(m_sinkPad, GST_PAD_PROBE_TYPE_BUFFER, &FloorPipeline::onBuffer, this,
                      nullptr);
}

FloorPipeline::~FloorPipeline() {
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    gst_object_unref(m_sinkPad);
    gst_object_unref(m_pipeline);
}

double FloorPipeline::cpuPerFrame(int warmUpFrames, int measuredFrames) {
    m_warmUp = warmUpFrames;
    m_frames = measuredFrames;
    if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        return 0;
    }
    const double deadline = Measure::wallSeconds() + 10 + (m_warmUp + m_frames) / 10.0;
    while (!m_finished && Measure::wallSeconds() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    return m_finished ? (m_lastCpu - m_firstCpu) / m_frames : 0;
}

double FloorPipeline::firstFrameSeconds(GstDevice* device, GstCaps* caps) {
    const double start = Measure::wallSeconds();
    FloorPipeline pipeline(device, caps);
    if (gst_element_set_state(pipeline.m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        return 0;
    }
    const double deadline = start + 5;
    while (pipeline.m_arrived == 0 && Measure::wallSeconds() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return pipeline.m_arrived > 0 ? pipeline.m_firstArrival - start : 0;
}

GstPadProbeReturn FloorPipeline::onBuffer(GstPad*, GstPadProbeInfo*, gpointer data) {
    auto* self = static_cast<FloorPipeline*>(data);
    if (self->m_arrived == 0) {
        self->m_firstArrival = Measure::wallSeconds();
    }
    const int count = ++self->m_arrived;
    if (count == self->m_warmUp) {
        self->m_firstCpu = Measure::cpuSeconds();
    } else if (count == self->m_warmUp + self->m_frames) {
        self->m_lastCpu = Measure::cpuSeconds();
        self->m_finished = true;
    }
    return GST_PAD_PROBE_OK;
}
