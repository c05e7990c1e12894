#include "TestCameraJpegSource.h"

#include "CameraSlot.h"

#include <gst/app/gstappsrc.h>

namespace testcam {
namespace {

// What the element's streaming thread needs; owned by the element.
struct Sending {
    std::shared_ptr<CameraSlot> slot;
    int next = 0;
    gint64 due = 0; // monotonic microseconds
};

// A frame behind more than this is not caught up with: the camera goes on from now.
constexpr gint64 MostBehind = G_USEC_PER_SEC;

void releaseSlot(gpointer slot) {
    delete static_cast<std::shared_ptr<CameraSlot>*>(slot);
}

// The frame's bytes stay the slot's; the buffer keeps the slot alive while it is held.
GstBuffer* lend(const std::shared_ptr<CameraSlot>& slot, const QByteArray& frame) {
    auto* data = const_cast<char*>(frame.constData());
    return gst_buffer_new_wrapped_full(GST_MEMORY_FLAG_READONLY, data, gsize(frame.size()), 0,
                                       gsize(frame.size()), new std::shared_ptr<CameraSlot>(slot),
                                       &releaseSlot);
}

// Runs on the element's streaming thread whenever it wants a frame: waits until the next one is
// due at the camera's rate and pushes it.
void onNeedData(GstAppSrc* source, guint, gpointer data) {
    auto* sending = static_cast<Sending*>(data);
    const QList<QByteArray>& frames = sending->slot->jpegFrames();
    const gint64 now = g_get_monotonic_time();
    if (sending->due == 0 || now - sending->due > MostBehind) {
        sending->due = now;
    } else if (sending->due > now) {
        g_usleep(gulong(sending->due - now));
    }
    sending->due += G_USEC_PER_SEC / qMax(1, sending->slot->script().fps);
    const QByteArray& frame = frames[sending->next];
    sending->next = (sending->next + 1) % int(frames.size());
    gst_app_src_push_buffer(source, lend(sending->slot, frame));
}

void deleteSending(gpointer data) {
    delete static_cast<Sending*>(data);
}

} // namespace

GstElement* TestCameraJpegSource::create(const std::shared_ptr<CameraSlot>& slot,
                                         const gchar* name) {
    GstElement* element = gst_element_factory_make("appsrc", name);
    if (element == nullptr) {
        return nullptr;
    }
    slot->jpegFrames(); // encoded now, not while the camera streams
    GstCaps* all = slot->caps();
    GstCaps* first = gst_caps_copy_nth(all, 0);
    gst_caps_unref(all);
    g_object_set(element, "is-live", TRUE, "format", GST_FORMAT_TIME, "do-timestamp", TRUE, "caps",
                 first, nullptr);
    gst_caps_unref(first);
    auto* sending = new Sending{slot};
    GstAppSrcCallbacks callbacks{};
    callbacks.need_data = &onNeedData;
    gst_app_src_set_callbacks(GST_APP_SRC(element), &callbacks, sending, &deleteSending);
    return element;
}

} // namespace testcam
