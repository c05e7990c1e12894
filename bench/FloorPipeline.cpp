/*
 * Builds one straight GStreamer chain from the camera's element to a fakesink and measures it
 * through two pad probes, one where the camera delivers and one at the sink. The probes run on
 * GStreamer's streaming threads and note times and counts, while the calling thread sleeps and
 * polls the atomics they set. The counters aren't reset, so each object serves one measurement.
 */
#include "FloorPipeline.h"

#include "Measure.h"

#include <QList>
#include <QString>

#include <chrono>
#include <thread>

namespace {

GstElement* capsFilter(const QString& caps) {
    GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
    GstCaps* parsed = gst_caps_from_string(caps.toUtf8().constData());
    g_object_set(filter, "caps", parsed, nullptr);
    gst_caps_unref(parsed);
    return filter;
}

} // namespace

FloorPipeline::FloorPipeline(GstDevice* device, GstCaps* caps, QSize shown, int shownRate) {
    m_pipeline = gst_pipeline_new("bench-floor");
    GstElement* source = gst_device_create_element(device, nullptr);
    GstElement* modeFilter = gst_element_factory_make("capsfilter", nullptr);
    g_object_set(modeFilter, "caps", caps, nullptr);
    QList<GstElement*> chain{source, modeFilter};
    // An MJPEG camera's frames are decoded first, each at its full size, as GStreamer does.
    if (gst_structure_has_name(gst_caps_get_structure(caps, 0), "image/jpeg")) {
        chain << gst_element_factory_make("jpegdec", nullptr);
    }
    if (shownRate > 0) {
        GstElement* rate = gst_element_factory_make("videorate", nullptr);
        // Only drops frames: a camera slower than the wanted rate gets no duplicates.
        g_object_set(rate, "drop-only", TRUE, nullptr);
        chain << rate << capsFilter(QStringLiteral("video/x-raw,framerate=%1/1").arg(shownRate));
    }
    if (shown.isValid()) {
        GstElement* scale = gst_element_factory_make("videoscale", nullptr);
        g_object_set(scale, "method", 0 /* nearest neighbour */, nullptr);
        chain << scale
              << capsFilter(QStringLiteral("video/x-raw,width=%1,height=%2")
                                .arg(shown.width())
                                .arg(shown.height()));
    }
    // Conversion comes after the rate and size cuts, so it handles only the pixels shown: 640x360
    // out of 1920x1080 leaves a ninth of them.
    chain << gst_element_factory_make("videoconvert", nullptr)
          << capsFilter(QStringLiteral("video/x-raw,format=BGRx"));
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    // The program's appsink does not synchronise to the clock either.
    g_object_set(sink, "sync", FALSE, nullptr);
    chain << sink;
    for (qsizetype i = 0; i < chain.size(); ++i) {
        // The bin takes over the new element's floating reference, and both elements must be in it
        // before they are linked.
        gst_bin_add(GST_BIN(m_pipeline), chain[i]);
        if (i > 0) {
            gst_element_link(chain[i - 1], chain[i]);
        }
    }
    // Counted as the camera delivers them, whatever is shown of them.
    m_sinkPad = gst_element_get_static_pad(source, "src");
    // m_sinkPad is in fact the camera element's src pad.
    gst_pad_add_probe(m_sinkPad, GST_PAD_PROBE_TYPE_BUFFER, &FloorPipeline::onBuffer, this,
                      nullptr);
    GstPad* shownPad = gst_element_get_static_pad(sink, "sink");
    gst_pad_add_probe(shownPad, GST_PAD_PROBE_TYPE_BUFFER, &FloorPipeline::onShown, this, nullptr);
    gst_object_unref(shownPad);
}

FloorPipeline::~FloorPipeline() {
    // Stops the streaming threads first, so that no probe runs on an object being destroyed.
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    gst_object_unref(m_sinkPad);
    gst_object_unref(m_pipeline);
}

double FloorPipeline::cpuPerFrame(int warmUpFrames, int measuredFrames) {
    // Set before playing starts, because onBuffer() reads both on a streaming thread.
    m_warmUp = warmUpFrames;
    m_frames = measuredFrames;
    if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        return 0;
    }
    // Ten seconds plus a tenth for each frame: 30 and 300 frames give 43 s.
    const double deadline = Measure::wallSeconds() + 10 + (m_warmUp + m_frames) / 10.0;
    while (!m_finished && Measure::wallSeconds() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    return m_finished ? (m_lastCpu - m_firstCpu) / m_frames : 0;
}

FloorPipeline::FirstFrame FloorPipeline::firstFrameSeconds(GstDevice* device, GstCaps* caps,
                                                           QSize shown) {
    // The clock starts before the constructor, so building the elements is counted in.
    const double start = Measure::wallSeconds();
    FloorPipeline pipeline(device, caps, shown);
    if (gst_element_set_state(pipeline.m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        return {};
    }
    const double deadline = start + 5;
    while (pipeline.m_firstShown == 0 && Measure::wallSeconds() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (pipeline.m_firstShown == 0) {
        return {};
    }
    return {pipeline.m_firstArrival - start, pipeline.m_firstShown - start};
}

GstPadProbeReturn FloorPipeline::onShown(GstPad*, GstPadProbeInfo*, gpointer data) {
    auto* self = static_cast<FloorPipeline*>(data);
    if (self->m_firstShown == 0) {
        self->m_firstShown = Measure::wallSeconds();
    }
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn FloorPipeline::onBuffer(GstPad*, GstPadProbeInfo*, gpointer data) {
    auto* self = static_cast<FloorPipeline*>(data);
    if (self->m_arrived == 0) {
        self->m_firstArrival = Measure::wallSeconds();
    }
    const int count = ++self->m_arrived;
    // With a warm-up of 30 and 300 frames, CPU time is taken at frames 30 and 330, which are 300
    // frames apart. Counting starts at 1, so the warm-up must be at least 1; firstFrameSeconds()
    // leaves both at 0 and neither branch is taken.
    if (count == self->m_warmUp) {
        self->m_firstCpu = Measure::cpuSeconds();
    } else if (count == self->m_warmUp + self->m_frames) {
        self->m_lastCpu = Measure::cpuSeconds();
        // Set last: once the polling thread sees it, m_lastCpu is already there to read.
        self->m_finished = true;
    }
    return GST_PAD_PROBE_OK;
}
