/*
 * Builds a bin that plays one slot's script: a picture generator, a caps filter with the offered
 * modes and a colour balance, seen from outside through a ghost pad. applySlot sets up the
 * children, first with a default camera in init, then with the caller's slot in create. Going from
 * READY to PAUSED either refuses the start or resets the counters of the run. From then on the
 * probe on the ghost pad uses these counters to pass a frame, drop it or end the stream, while a
 * second probe on the generator can fix the size of its buffer pool.
 */
#include "TestCameraSource.h"

#include "CameraSlot.h"
#include "TestCamera.h"

#include <gst/video/colorbalance.h>
#include <gst/video/video-info.h>

#include <new>

namespace testcam {
namespace {

struct VistrelTestCamSrc {
    GstBin parent;
    // The three children are borrowed: the bin owns them once they are added to it.
    GstElement* generator;
    GstElement* modes;
    GstElement* balance;
    // Members below are C++ objects, constructed in init and destroyed in finalize.
    std::shared_ptr<CameraSlot> slot;
    // Touched only by the streaming thread, reset on READY_TO_PAUSED.
    int framesDelivered;
    gint64 startedAt; // monotonic microseconds
    // The colour last set on the generator, kept so that applyColour can skip a property write
    // that changes nothing.
    quint32 appliedArgb;
    bool errorPosted;
};

struct VistrelTestCamSrcClass {
    GstBinClass parent;
};

GstStaticPadTemplate srcTemplate =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS("video/x-raw"));

G_DEFINE_TYPE(VistrelTestCamSrc, vistrel_test_cam_src, GST_TYPE_BIN)

VistrelTestCamSrc* asSource(gpointer object) {
    return G_TYPE_CHECK_INSTANCE_CAST(object, TestCameraSource::type(), VistrelTestCamSrc);
}

// A camera that runs when nothing scripted it, e.g. an element made by name in a launch line.
std::shared_ptr<CameraSlot> defaultSlot() {
    return std::make_shared<CameraSlot>(TestCamera::demonstrationCamera());
}

// Called for each frame that gets past the first checks in onBuffer, so it touches the generator
// just when the slot's colour has changed. The frame in hand is already drawn; a new colour shows
// in a later one.
void applyColour(VistrelTestCamSrc* self) {
    const quint32 argb = self->slot->argb();
    if (argb != self->appliedArgb) {
        g_object_set(self->generator, "foreground-color", guint(argb), nullptr);
        self->appliedArgb = argb;
    }
}

void applySlot(VistrelTestCamSrc* self, const std::shared_ptr<CameraSlot>& slot) {
    self->slot = slot;
    const bool solid = slot->script().picture == Picture::Solid;
    gst_util_set_object_arg(G_OBJECT(self->generator), "pattern", solid ? "solid-color" : "ball");
    // The complement differs from the colour in every bit, so applyColour sees a change and writes
    // the property whatever was set before: 0xFF00FF00 is remembered as 0x00FF00FF.
    self->appliedArgb = ~slot->argb();
    applyColour(self);
    GstCaps* caps = slot->caps();
    g_object_set(self->modes, "caps", caps, nullptr);
    // The property holds its own reference; this gives back the one that caps() returned.
    gst_caps_unref(caps);
}

// Posts the camera's error once per run.
void postError(VistrelTestCamSrc* self, bool unplugged) {
    if (self->errorPosted) {
        return;
    }
    // A dropped buffer does not stop the generator, so the next frame comes here again; without
    // the flag each one would post another error.
    self->errorPosted = true;
    if (unplugged) {
        GST_ELEMENT_ERROR(self, RESOURCE, NOT_FOUND, ("Device has been unplugged"),
                          ("the test camera was removed while streaming"));
    } else {
        GST_ELEMENT_ERROR(self, RESOURCE, READ, ("Could not read from the device"),
                          ("the test camera failed after %d frames", self->framesDelivered));
    }
}

// Whether the pad streams frames of `size` now.
bool streamsSize(GstPad* pad, const QSize& size) {
    // Null until caps have been negotiated on the pad; no size matches then.
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (caps == nullptr) {
        return false;
    }
    int width = 0;
    int height = 0;
    const GstStructure* structure = gst_caps_get_structure(caps, 0);
    const bool known = gst_structure_get_int(structure, "width", &width) &&
                       gst_structure_get_int(structure, "height", &height);
    gst_caps_unref(caps);
    return known && QSize(width, height) == size;
}

// Decides the fate of each buffer leaving the bin.
GstPadProbeReturn onBuffer(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    VistrelTestCamSrc* self = asSource(data);
    const DeviceScript& script = self->slot->script();
    // The checks run in order of precedence: unplugged, failing size, start delay, then the
    // scripted fault. Each early return leaves framesDelivered as it is, so it counts just the
    // frames let through.
    if (self->slot->isUnplugged()) {
        postError(self, true);
        return GST_PAD_PROBE_DROP;
    }
    if (!script.failingSize.isEmpty() && streamsSize(pad, script.failingSize)) {
        postError(self, false);
        return GST_PAD_PROBE_DROP;
    }
    // Holds until one frame has passed. With firstFrameAfterMs at 500, frames within 500000
    // microseconds of the start are dropped; once a later one is let through, the count is 1 and
    // the delay no longer applies.
    if (self->framesDelivered == 0 &&
        g_get_monotonic_time() - self->startedAt < gint64(script.firstFrameAfterMs) * 1000) {
        return GST_PAD_PROBE_DROP;
    }
    applyColour(self);
    switch (script.fault) {
    case Fault::NoFrames:
        // Dropping reports success to the generator, so it keeps running and downstream sees
        // neither an error nor an end of stream.
        return GST_PAD_PROBE_DROP;
    case Fault::ErrorAfterFrames:
        // With faultAfterFrames at 3, frames pass at counts 0, 1 and 2, and the fourth meets the
        // error. At 0 the first frame does.
        if (self->framesDelivered >= script.faultAfterFrames) {
            postError(self, false);
            return GST_PAD_PROBE_DROP;
        }
        break;
    case Fault::StallAfterFrames:
        if (self->framesDelivered >= script.faultAfterFrames) {
            return GST_PAD_PROBE_DROP;
        }
        break;
    case Fault::EndAfterFrames:
        if (self->framesDelivered >= script.faultAfterFrames) {
            // The generator's loop sees the end of stream and sends EOS downstream itself.
            gst_buffer_unref(GST_PAD_PROBE_INFO_BUFFER(info));
            // HANDLED tells GStreamer that the probe has disposed of the buffer itself, hence the
            // unref, and passes this flow value back to the generator. DROP would report success
            // and the generator would go on.
            GST_PAD_PROBE_INFO_FLOW_RETURN(info) = GST_FLOW_EOS;
            return GST_PAD_PROBE_HANDLED;
        }
        break;
    case Fault::None:
    // RefuseStart takes effect in changeState, before any frame flows.
    case Fault::RefuseStart:
        break;
    }
    // The frame in hand is not counted yet, hence the + 1: with resizeAfterFrames at 5 the caps
    // change while the fifth frame passes, at count 4. Equality makes this happen once in a run,
    // and 0 turns it off.
    if (script.resizeAfterFrames > 0 && self->framesDelivered + 1 == script.resizeAfterFrames) {
        // The generator takes the new size from the next frame on.
        GstCaps* caps = self->slot->resizedCaps();
        g_object_set(self->modes, "caps", caps, nullptr);
        gst_caps_unref(caps);
    }
    ++self->framesDelivered;
    return GST_PAD_PROBE_OK;
}

// A camera with a pool of its own: its allocation query is answered here, before it goes
// downstream, with exactly that many buffers, and the generator then waits for one to come back
// before it fills the next.
GstPadProbeReturn onQuery(GstPad*, GstPadProbeInfo* info, gpointer data) {
    VistrelTestCamSrc* self = asSource(data);
    GstQuery* query = GST_PAD_PROBE_INFO_QUERY(info);
    const int buffers = self->slot->script().buffers;
    // Other queries, and cameras without a buffer count, go downstream as usual.
    if (buffers <= 0 || GST_QUERY_TYPE(query) != GST_QUERY_ALLOCATION) {
        return GST_PAD_PROBE_OK;
    }
    GstCaps* caps = nullptr;
    gboolean needPool = FALSE;
    gst_query_parse_allocation(query, &caps, &needPool);
    GstVideoInfo video;
    if (caps == nullptr || !gst_video_info_from_caps(&video, caps)) {
        return GST_PAD_PROBE_OK;
    }
    // No pool object is offered, just a size and a count, from which the generator's base class
    // makes the pool. Equal minimum and maximum fix its size: with buffers at 4, a fifth frame
    // waits until one of the four is released.
    gst_query_add_allocation_pool(query, nullptr, guint(GST_VIDEO_INFO_SIZE(&video)),
                                  guint(buffers), guint(buffers));
    return GST_PAD_PROBE_HANDLED;
}

// Posts the reason on the bus before failing, as the return value alone carries none. An unplugged
// camera is reported as such even if it is also busy.
GstStateChangeReturn refuse(VistrelTestCamSrc* self) {
    if (self->slot->isUnplugged()) {
        GST_ELEMENT_ERROR(self, RESOURCE, NOT_FOUND, ("Device has been unplugged"),
                          ("the test camera is gone"));
    } else {
        GST_ELEMENT_ERROR(self, RESOURCE, BUSY, ("Device is busy"),
                          ("the test camera refuses to start"));
    }
    return GST_STATE_CHANGE_FAILURE;
}

GstStateChangeReturn changeState(GstElement* element, GstStateChange transition) {
    VistrelTestCamSrc* self = asSource(element);
    if (transition == GST_STATE_CHANGE_READY_TO_PAUSED) {
        // Tested before the parent class runs, so after a refusal the children have not been
        // started.
        if (self->slot->isUnplugged() || self->slot->isBusy() ||
            self->slot->script().fault == Fault::RefuseStart) {
            return refuse(self);
        }
        // Must precede the parent's change_state: that starts the streaming thread, whose first
        // buffer already reads these values.
        self->framesDelivered = 0;
        self->startedAt = g_get_monotonic_time();
        self->errorPosted = false;
    }
    return GST_ELEMENT_CLASS(vistrel_test_cam_src_parent_class)->change_state(element, transition);
}

void vistrel_test_cam_src_init(VistrelTestCamSrc* self) {
    // GObject allocates the instance without running C++ constructors, so the pointer is
    // constructed in place before applySlot assigns to it.
    new (&self->slot) std::shared_ptr<CameraSlot>();
    self->framesDelivered = 0;
    self->startedAt = 0;
    self->errorPosted = false;
    self->generator = gst_element_factory_make("videotestsrc", "generator");
    self->modes = gst_element_factory_make("capsfilter", "modes");
    self->balance = gst_element_factory_make("videobalance", "balance");
    // A live source paces its frames by the clock and delivers none in PAUSED, as a camera does.
    g_object_set(self->generator, "is-live", TRUE, nullptr);
    gst_bin_add_many(GST_BIN(self), self->generator, self->modes, self->balance, nullptr);
    gst_element_link_many(self->generator, self->modes, self->balance, nullptr);
    GstPad* generated = gst_element_get_static_pad(self->generator, "src");
    // The probes get a plain pointer; a counted one would let the bin and its own pads keep each
    // other alive.
    gst_pad_add_probe(generated, GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM, onQuery, self, nullptr);
    gst_object_unref(generated);

    GstPad* target = gst_element_get_static_pad(self->balance, "src");
    GstPadTemplate* templ = gst_static_pad_template_get(&srcTemplate);
    GstPad* ghost = gst_ghost_pad_new_from_template("src", target, templ);
    gst_object_unref(templ);
    gst_object_unref(target);
    gst_pad_add_probe(ghost, GST_PAD_PROBE_TYPE_BUFFER, onBuffer, self, nullptr);
    gst_element_add_pad(GST_ELEMENT(self), ghost);

    // Comes after the children exist, since it sets their properties. From here on the slot is not
    // null, which the probes and changeState rely on.
    applySlot(self, defaultSlot());
}

void finalize(GObject* object) {
    // Counterpart of the placement new in init: GObject frees the memory without calling
    // destructors, and the slot's reference would leak.
    asSource(object)->slot.~shared_ptr();
    G_OBJECT_CLASS(vistrel_test_cam_src_parent_class)->finalize(object);
}

void vistrel_test_cam_src_class_init(VistrelTestCamSrcClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = finalize;
    GstElementClass* elementClass = GST_ELEMENT_CLASS(klass);
    elementClass->change_state = changeState;
    gst_element_class_add_static_pad_template(elementClass, &srcTemplate);
    gst_element_class_set_static_metadata(elementClass, "Vistrel test camera", "Source/Video",
                                          "A scripted camera for tests and demonstrations",
                                          "Vistrel developers");
}

} // namespace

GType TestCameraSource::type() {
    return vistrel_test_cam_src_get_type();
}

GstElement* TestCameraSource::create(const std::shared_ptr<CameraSlot>& slot, const gchar* name) {
    // This runs init, so the element holds the default camera until applySlot replaces it below.
    GstElement* element = GST_ELEMENT(g_object_new(type(), nullptr));
    if (name) {
        gst_object_set_name(GST_OBJECT(element), name);
    }
    applySlot(asSource(element), slot);
    // Counts elements made through this function; one made by its factory name plays a default
    // slot and is not counted.
    slot->countElement();
    return element;
}

} // namespace testcam
