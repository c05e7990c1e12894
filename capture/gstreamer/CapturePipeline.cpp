#include "capture/gstreamer/CapturePipeline.h"

#include "capture/gstreamer/CaptureLog.h"
#include "capture/gstreamer/FrameFormat.h"
#include "capture/gstreamer/JpegFrameCheck.h"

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

// An element by its factory and name, such as "capsfilter (capsfilter1)".
QString describeElement(GstElement* element) {
    GstElementFactory* factory = gst_element_get_factory(element);
    return QStringLiteral("%1 (%2)").arg(
        QString::fromUtf8(factory != nullptr ? GST_OBJECT_NAME(factory) : "?"),
        nameOf(GST_OBJECT(element)));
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

// A PipeWire camera lends its frames from a small pool that it fills again in turn, also while a
// frame of it is still held: a frame kept here (the newest, for a save; the preview's) would
// change under its reader, and the source drops every new frame that arrives in a buffer still
// held, so that a camera with a pool of two sends one frame and then none. Such a source copies
// each frame out of its pool instead and hands the buffer back at once.
void keepNoCameraBuffer(GstElement* source) {
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(source), "always-copy") != nullptr) {
        g_object_set(source, "always-copy", TRUE, nullptr);
    }
}

void setCaps(GstElement* filter, const GstRef<GstCaps>& caps) {
    g_object_set(filter, "caps", caps.get(), nullptr);
}

// A camera whose frames are damaged now and then is logged once for each time it starts to send
// them, not for every frame: a burst ends after this long without one.
constexpr std::chrono::seconds QuietAfterDamage{2};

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
    keepNoCameraBuffer(m_source.get());
    const std::vector<GstRef<GstElement>> chain = makeChain();
    if (chain.empty()) {
        return false;
    }
    m_pipeline = GstRef<GstElement>::adoptFloating(gst_pipeline_new("vistrel-capture"));
    for (const GstRef<GstElement>& element : chain) {
        gst_bin_add(GST_BIN(m_pipeline.get()), element.get());
    }
    const GstRef<GstBus> bus = GstRef<GstBus>::adopt(gst_element_get_bus(m_pipeline.get()));
    gst_bus_set_sync_handler(bus.get(), &CapturePipeline::busMessage, this, nullptr);
    return linkChain(chain);
}

// `source ! capsfilter ! [capsfilter video/x-raw] ! fakesink`; empty when an element is missing.
// An MJPEG mode hands on the camera's MJPEG frames, whole ones only.
std::vector<GstRef<GstElement>> CapturePipeline::makeChain() {
    const bool jpeg = m_mode.isValid() && m_mode.isJpeg();
    GstRef<GstElement> modeFilter = makeElement("capsfilter");
    GstRef<GstElement> rawFilter = jpeg ? GstRef<GstElement>() : makeElement("capsfilter");
    GstRef<GstElement> sink = makeElement("fakesink");
    if (!modeFilter || (!jpeg && !rawFilter) || !sink) {
        return {};
    }
    setCaps(modeFilter.get(),
            GstRef<GstCaps>::adopt(m_mode.isValid() ? m_mode.toCaps() : gst_caps_new_any()));
    // The sink hands each frame over as it comes and keeps none of its own: a sink that held on
    // to the last frame it took would hold a buffer of the camera's small pool until the next,
    // and give it back only after the camera had been closed.
    g_object_set(sink.get(), "sync", FALSE, "async", FALSE, "enable-last-sample", FALSE,
                 "signal-handoffs", TRUE, nullptr);
    g_signal_connect(sink.get(), "handoff", G_CALLBACK(&CapturePipeline::handOff), this);
    if (jpeg) {
        const GstRef<GstPad> output =
            GstRef<GstPad>::adopt(gst_element_get_static_pad(modeFilter.get(), "src"));
        gst_pad_add_probe(output.get(), GST_PAD_PROBE_TYPE_BUFFER, &CapturePipeline::checkJpegFrame,
                          this, nullptr);
        return {m_source, modeFilter, sink};
    }
    setCaps(rawFilter.get(), GstRef<GstCaps>::adopt(gst_caps_from_string(FrameFormat::CameraCaps)));
    return {m_source, modeFilter, rawFilter, sink};
}

// Links each element to the next; the first pair that will not link is named in the log.
bool CapturePipeline::linkChain(const std::vector<GstRef<GstElement>>& chain) {
    for (std::size_t i = 1; i < chain.size(); ++i) {
        GstElement* from = chain[i - 1].get();
        GstElement* to = chain[i].get();
        if (!gst_element_link(from, to)) {
            qCWarning(captureLog).noquote()
                << QStringLiteral("camera \"%1\": %2 could not be linked to %3 in mode %4: the "
                                  "formats they offer do not meet")
                       .arg(m_deviceName, describeElement(from), describeElement(to),
                            m_mode.isValid() ? m_mode.label() : QStringLiteral("any"));
            return false;
        }
    }
    return true;
}

void CapturePipeline::stop() {
    // The frames held here go back to the camera while it still runs and its pool takes them;
    // a frame that arrives meanwhile is not kept.
    GstRef<GstSample> latest;
    {
        std::lock_guard guard(m_lock);
        m_stopping = true;
        latest = std::move(m_latest);
    }
    latest.reset();
    m_preview.release();
    if (m_pipeline) {
        gst_element_set_state(m_pipeline.get(), GST_STATE_NULL);
        const GstRef<GstBus> bus = GstRef<GstBus>::adopt(gst_element_get_bus(m_pipeline.get()));
        gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
        m_pipeline.reset();
    }
    m_source.reset();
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

bool CapturePipeline::waitForFrameAfter(std::uint64_t sequence, std::chrono::milliseconds bound) {
    std::unique_lock guard(m_lock);
    m_arrived.wait_for(guard, bound,
                       [this, sequence] { return m_frames > sequence || !m_failure.isEmpty(); });
    return m_frames > sequence && m_failure.isEmpty();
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

void CapturePipeline::handOff(GstElement*, GstBuffer* buffer, GstPad* pad, gpointer self) {
    const GstRef<GstCaps> caps = GstRef<GstCaps>::adopt(gst_pad_get_current_caps(pad));
    if (buffer == nullptr || !caps) {
        return;
    }
    static_cast<CapturePipeline*>(self)->onSample(
        GstRef<GstSample>::adopt(gst_sample_new(buffer, caps.get(), nullptr, nullptr)));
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
        if (m_stopping) {
            return;
        }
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

// Runs on whichever thread posts the message: GStreamer's streaming threads for errors. The
// message is dropped here, so it is this handler's to release.
GstBusSyncReply CapturePipeline::busMessage(GstBus*, GstMessage* message, gpointer self) {
    const GstRef<GstMessage> held = GstRef<GstMessage>::adopt(message);
    static_cast<CapturePipeline*>(self)->onBusMessage(held.get());
    return GST_BUS_DROP;
}

// Runs on the streaming thread for every MJPEG frame on its way to the decoder.
GstPadProbeReturn CapturePipeline::checkJpegFrame(GstPad*, GstPadProbeInfo* info, gpointer self) {
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    return buffer == nullptr || static_cast<CapturePipeline*>(self)->isWholeJpeg(buffer)
               ? GST_PAD_PROBE_OK
               : GST_PAD_PROBE_DROP;
}

bool CapturePipeline::isWholeJpeg(GstBuffer* buffer) {
    GstMapInfo map{};
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        return false;
    }
    const JpegFrameCheck::Damage damage = JpegFrameCheck::of(map.data, map.size);
    gst_buffer_unmap(buffer, &map);
    if (damage == JpegFrameCheck::Damage::None) {
        return true;
    }
    const auto now = std::chrono::steady_clock::now();
    const bool burstStarts = m_lastDamaged == std::chrono::steady_clock::time_point{} ||
                             now - m_lastDamaged > QuietAfterDamage;
    m_lastDamaged = now;
    if (burstStarts) {
        qCWarning(captureLog).noquote()
            << QStringLiteral("camera \"%1\" sends damaged frames (%2): they are dropped, and "
                              "the preview and the pictures keep to its whole frames")
                   .arg(m_deviceName, QString::fromLatin1(JpegFrameCheck::describe(damage)));
    }
    return false;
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
