#include "capture/gstreamer/CapturePipeline.h"

#include "capture/gstreamer/CaptureLog.h"
#include "capture/gstreamer/FrameFormat.h"

#include <gst/app/gstappsink.h>
#include <gst/video/video-info.h>

#include <utility>

namespace {

QString nameOf(GstObject* object) {
    if (object == nullptr) {
        return QStringLiteral("?");
    }
    gchar* name = gst_object_get_name(object);
    QString text = QString::fromUtf8(name);
    g_free(name);
    return text;
}

// "<element>: <message> (<debug text>)" of an error or warning message on the bus.
QString describe(GstMessage* message) {
    GError* error = nullptr;
    gchar* debug = nullptr;
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        gst_message_parse_error(message, &error, &debug);
    } else {
        gst_message_parse_warning(message, &error, &debug);
    }
    QString text = nameOf(GST_MESSAGE_SRC(message)) + QStringLiteral(": ") +
                   QString::fromUtf8(error != nullptr ? error->message : "");
    if (debug != nullptr) {
        text += QStringLiteral(" (") + QString::fromUtf8(debug) + QLatin1Char(')');
    }
    g_clear_error(&error);
    g_free(debug);
    return text;
}

void setCaps(GstElement* filter, const GstRef<GstCaps>& caps) {
    g_object_set(filter, "caps", caps.get(), nullptr);
}

} // namespace

CapturePipeline::CapturePipeline(GstDevice* device, const CaptureMode& mode, QObject* context,
                                 std::function<void()> onFailure)
    : m_mode(mode), m_failureContext(context), m_failureHandler(std::move(onFailure)) {
    if (!build(device)) {
        stop();
        std::lock_guard guard(m_lock);
        if (m_failure.isEmpty()) {
            m_failure = QStringLiteral("the capture pipeline could not be built");
        }
    }
}

CapturePipeline::~CapturePipeline() {
    stop();
}

GstRef<GstElement> CapturePipeline::makeElement(const char* factory) {
    GstRef<GstElement> element =
        GstRef<GstElement>::adoptFloating(gst_element_factory_make(factory, nullptr));
    if (!element) {
        const QString reason =
            QStringLiteral("GStreamer has no element \"%1\": the plugin that provides it is not "
                           "installed")
                .arg(QString::fromLatin1(factory));
        qCWarning(captureLog).noquote() << reason;
        std::lock_guard guard(m_lock);
        m_failure = reason;
    }
    return element;
}

bool CapturePipeline::build(GstDevice* device) {
    gchar* name = gst_device_get_display_name(device);
    m_deviceName = QString::fromUtf8(name);
    g_free(name);
    m_source = GstRef<GstElement>::adoptFloating(gst_device_create_element(device, nullptr));
    if (!m_source) {
        qCWarning(captureLog).noquote()
            << QStringLiteral("camera \"%1\" gave no source element").arg(m_deviceName);
        return false;
    }
    const bool fixedMode = m_mode.isValid();
    GstRef<GstElement> modeFilter = makeElement("capsfilter");
    GstRef<GstElement> decoder =
        fixedMode && m_mode.isJpeg() ? makeElement("jpegdec") : GstRef<GstElement>();
    GstRef<GstElement> outFilter = makeElement("capsfilter");
    GstRef<GstElement> sink = makeElement("appsink");
    if (!modeFilter || !outFilter || !sink || (fixedMode && m_mode.isJpeg() && !decoder)) {
        return false;
    }
    setCaps(modeFilter.get(),
            GstRef<GstCaps>::adopt(fixedMode ? m_mode.toCaps() : gst_caps_new_any()));
    setCaps(outFilter.get(), GstRef<GstCaps>::adopt(gst_caps_from_string(FrameFormat::CameraCaps)));

    g_object_set(sink.get(), "max-buffers", 1u, "drop", TRUE, "sync", FALSE, "emit-signals", FALSE,
                 nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &CapturePipeline::newSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink.get()), &callbacks, this, nullptr);

    m_pipeline = GstRef<GstElement>::adoptFloating(gst_pipeline_new("vistrel-capture"));
    GstBin* bin = GST_BIN(m_pipeline.get());
    gst_bin_add_many(bin, m_source.get(), modeFilter.get(), outFilter.get(), sink.get(), nullptr);
    bool linked = gst_element_link(m_source.get(), modeFilter.get());
    if (decoder) {
        gst_bin_add(bin, decoder.get());
        linked = linked &&
                 gst_element_link_many(modeFilter.get(), decoder.get(), outFilter.get(), nullptr);
    } else {
        linked = linked && gst_element_link(modeFilter.get(), outFilter.get());
    }
    linked = linked && gst_element_link(outFilter.get(), sink.get());
    if (!linked) {
        qCWarning(captureLog).noquote()
            << QStringLiteral("the elements for camera \"%1\" could not be linked in mode %2")
                   .arg(m_deviceName, fixedMode ? m_mode.label() : QStringLiteral("any"));
    }

    GstBus* bus = gst_element_get_bus(m_pipeline.get());
    gst_bus_set_sync_handler(bus, &CapturePipeline::busMessage, this, nullptr);
    gst_object_unref(bus);
    return linked;
}

void CapturePipeline::stop() {
    if (m_pipeline) {
        gst_element_set_state(m_pipeline.get(), GST_STATE_NULL);
        GstBus* bus = gst_element_get_bus(m_pipeline.get());
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        m_pipeline.reset();
    }
    m_source.reset();
    std::lock_guard guard(m_lock);
    m_latest.reset();
}

bool CapturePipeline::start(std::chrono::milliseconds bound) {
    if (!m_pipeline || hasFailed()) {
        return false;
    }
    if (gst_element_set_state(m_pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        fail(QStringLiteral("the camera's pipeline did not start"));
    } else if (!waitForFrame(bound)) {
        fail(QStringLiteral("the camera delivered no frame within %1 ms").arg(bound.count()));
    }
    if (hasFailed()) {
        stop();
        return false;
    }
    return true;
}

bool CapturePipeline::waitForFrame(std::chrono::milliseconds bound) {
    std::unique_lock guard(m_lock);
    m_arrived.wait_for(guard, bound, [this] { return m_frames > 0 || !m_failure.isEmpty(); });
    return m_frames > 0 && m_failure.isEmpty();
}

bool CapturePipeline::waitForRecentFrame(std::chrono::milliseconds maxAge,
                                         std::chrono::milliseconds bound) {
    const auto oldest = std::chrono::steady_clock::now() - maxAge;
    const auto recent = [this, oldest] { return m_frames > 0 && m_latestArrived >= oldest; };
    std::unique_lock guard(m_lock);
    m_arrived.wait_for(guard, bound, [this, &recent] { return recent() || !m_failure.isEmpty(); });
    return recent() && m_failure.isEmpty();
}

GstRef<GstSample> CapturePipeline::newest(std::uint64_t* sequence) const {
    std::lock_guard guard(m_lock);
    if (sequence != nullptr) {
        *sequence = m_frames;
    }
    return m_latest;
}

std::uint64_t CapturePipeline::frameCount() const {
    std::lock_guard guard(m_lock);
    return m_frames;
}

bool CapturePipeline::hasFailed() const {
    std::lock_guard guard(m_lock);
    return !m_failure.isEmpty();
}

QString CapturePipeline::failure() const {
    std::lock_guard guard(m_lock);
    return m_failure;
}

QSize CapturePipeline::frameSize() const {
    std::lock_guard guard(m_lock);
    return m_size;
}

GstFlowReturn CapturePipeline::newSample(GstAppSink* sink, gpointer self) {
    GstRef<GstSample> sample = GstRef<GstSample>::adopt(gst_app_sink_pull_sample(sink));
    if (!sample) {
        return GST_FLOW_EOS;
    }
    static_cast<CapturePipeline*>(self)->onSample(std::move(sample));
    return GST_FLOW_OK;
}

void CapturePipeline::onSample(GstRef<GstSample> sample) {
    std::uint64_t sequence = 0;
    GstRef<GstSample> previous;
    // A camera may change its frames' size while it streams: the size is read again whenever
    // the frames' caps change.
    GstCaps* caps = gst_sample_get_caps(sample.get());
    QSize size;
    if (caps != m_sizeCaps.get()) {
        GstVideoInfo info;
        if (gst_video_info_from_caps(&info, caps)) {
            size = QSize(GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info));
        }
        m_sizeCaps = GstRef<GstCaps>::share(caps);
    }
    {
        std::lock_guard guard(m_lock);
        if (size.isValid()) {
            m_size = size;
        }
        // The previous frame is released after the lock.
        previous = std::exchange(m_latest, sample);
        m_latestArrived = std::chrono::steady_clock::now();
        sequence = ++m_frames;
    }
    // A thread waiting for the frame takes a while to wake; the preview's picture is made
    // meanwhile, and a preview that asks for it first waits for it to be done.
    m_arrived.notify_all();
    m_preview.offer(sample, sequence);
}

// Runs on whichever thread posts the message: GStreamer's streaming threads for errors.
GstBusSyncReply CapturePipeline::busMessage(GstBus*, GstMessage* message, gpointer self) {
    static_cast<CapturePipeline*>(self)->onBusMessage(message);
    gst_message_unref(message);
    return GST_BUS_DROP;
}

void CapturePipeline::onBusMessage(GstMessage* message) {
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR:
        fail(QStringLiteral("error from ") + describe(message));
        break;
    case GST_MESSAGE_WARNING:
        qCWarning(captureLog).noquote() << "camera warning from" << describe(message);
        break;
    case GST_MESSAGE_EOS:
        fail(QStringLiteral("the camera ended its stream"));
        break;
    default:
        break;
    }
}

void CapturePipeline::fail(const QString& reason) {
    {
        std::lock_guard guard(m_lock);
        if (!m_failure.isEmpty()) {
            return;
        }
        m_failure = reason;
    }
    qCWarning(captureLog).noquote()
        << QStringLiteral("camera \"%1\" stopped: %2").arg(m_deviceName, reason);
    m_arrived.notify_all();
    // Often called on a GStreamer thread: the user-interface thread learns of it through its
    // own event queue, so this does not depend on which event dispatcher Qt uses.
    QMetaObject::invokeMethod(m_failureContext, m_failureHandler, Qt::QueuedConnection);
}
