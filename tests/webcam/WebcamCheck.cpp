// Checks the fake webcams against GStreamer's real V4L2 elements and the kernel's V4L2 calls:
// the device provider lists a plugged camera and stops listing it once unplugged, v4l2src
// captures from it, its controls behave as a UVC camera's, its buffers can be exported as
// PipeWire's V4L2 source takes them, and an unplug ends a running capture with v4l2src's own
// error. Runs under with-webcam; prints each failed check and exits 1.

#include "FakeWebcam.h"

#include <gst/gst.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Counts failed checks over the whole run; main() turns it into the exit status.
int failures = 0;

// A failed check does not stop the run, so later checks still report, and those that build on an
// earlier step may fail along with it.
void check(bool passed, const std::string& what) {
    std::printf("%s: %s\n", passed ? "ok" : "FAIL", what.c_str());
    failures += passed ? 0 : 1;
}

// The v4l2 cameras a fresh probe lists, without the providers that cannot have one here (as
// the program leaves them out when no PipeWire daemon listens and no media device exists).
std::string listedCameras() {
    // Monitors pass over providers with rank NONE. The rank belongs to the process-wide registry,
    // so it also holds for later monitors; a provider that is not installed is skipped.
    for (const char* name : {"pipewiredeviceprovider", "libcameraprovider"}) {
        if (GstDeviceProviderFactory* factory = gst_device_provider_factory_find(name)) {
            gst_plugin_feature_set_rank(GST_PLUGIN_FEATURE(factory), GST_RANK_NONE);
            gst_object_unref(factory);
        }
    }
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
    std::string listed;
    // The monitor was never started, so this call probes the hardware afresh instead of returning
    // a list kept up to date by events. That is what lets a caller see a plug or unplug that just
    // happened.
    GList* devices = gst_device_monitor_get_devices(monitor);
    for (GList* item = devices; item != nullptr; item = item->next) {
        gchar* name = gst_device_get_display_name(GST_DEVICE(item->data));
        GstCaps* caps = gst_device_get_caps(GST_DEVICE(item->data));
        gchar* text = gst_caps_to_string(caps);
        listed += std::string(name) + " [" + text + "]\n";
        g_free(text);
        gst_caps_unref(caps);
        g_free(name);
    }
    g_list_free_full(devices, gst_object_unref);
    gst_object_unref(monitor);
    return listed;
}

// Runs a pipeline to its end; returns the first error's text, "EOS", or what happened
// meanwhile (`during` runs once the pipeline plays).
std::string runPipeline(const std::string& description, void (*during)() = nullptr) {
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    if (pipeline == nullptr) {
        std::string text = error->message;
        g_error_free(error);
        return text;
    }
    // The state change may finish later on other threads, so its result is not looked at here: a
    // failure arrives as an error message on the bus.
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    if (during != nullptr) {
        // Gives the pipeline 300 ms to start capturing, so that the callback acts on a running
        // stream.
        g_usleep(300000);
        during();
    }
    // Other messages are dropped while waiting. After 20 seconds without an error or end of stream
    // the message is null and the result stays "timeout", so a hung capture fails its check
    // instead of blocking the run.
    GstMessage* message = gst_bus_timed_pop_filtered(
        bus, 20 * GST_SECOND, GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
    std::string result = "timeout";
    if (message != nullptr && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) {
        result = "EOS";
    } else if (message != nullptr) {
        gst_message_parse_error(message, &error, nullptr);
        result = error->message;
        g_error_free(error);
    }
    if (message != nullptr) {
        gst_message_unref(message);
    }
    gst_object_unref(bus);
    // An element has to be back in the NULL state before its last reference goes; this also makes
    // v4l2src close the node before the next check opens it.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return result;
}

v4l2_queryctrl queried(int fd, unsigned id) {
    v4l2_queryctrl query{};
    query.id = id;
    ioctl(fd, VIDIOC_QUERYCTRL, &query);
    return query;
}

// Returns 0 or the errno value itself, so that a check can compare with EACCES directly.
int setControl(int fd, unsigned id, int value) {
    v4l2_control control{id, value};
    return ioctl(fd, VIDIOC_S_CTRL, &control) == 0 ? 0 : errno;
}

void checkListing(FakeWebcam& camera) {
    const std::string listed = listedCameras();
    // The metadata node has the same card name, so a second "Check Cam" in the text would mean
    // that it was listed as a camera too.
    check(listed.find("Check Cam") != std::string::npos &&
              listed.find("image/jpeg, width=(int)1920, height=(int)1080") != std::string::npos &&
              listed.find("format=(string)YUY2, width=(int)1280") != std::string::npos &&
              listed.find("Check Cam", listed.find("Check Cam") + 1) == std::string::npos,
          "the provider lists the capture node once, with its modes: " + listed);
    camera.unplug();
    check(listedCameras().empty(), "an unplugged camera is no longer listed");
    // Leaves the camera plugged, as the checks after this one need it.
    camera.plug("card=Check Cam");
    check(!listedCameras().empty(), "a replugged camera is listed again");
}

void checkControls(FakeWebcam& camera) {
    const int fd = open(camera.devicePath().c_str(), O_RDWR | O_NONBLOCK);
    const unsigned temperature = V4L2_CID_WHITE_BALANCE_TEMPERATURE;
    check(queried(fd, V4L2_CID_AUTO_WHITE_BALANCE).flags & V4L2_CTRL_FLAG_UPDATE,
          "the automatic white balance updates other controls");
    check(queried(fd, temperature).flags & V4L2_CTRL_FLAG_INACTIVE,
          "the white balance temperature is inactive while automatic");
    // The order matters: this write has to come while the white balance is still automatic, and
    // the next check switches that off before it tries the same value again.
    check(setControl(fd, temperature, 5000) == EACCES, "an inactive control refuses a value");
    check(setControl(fd, V4L2_CID_AUTO_WHITE_BALANCE, 0) == 0 &&
              !(queried(fd, temperature).flags & V4L2_CTRL_FLAG_INACTIVE) &&
              setControl(fd, temperature, 5000) == 0 && camera.control(temperature) == 5000,
          "with the automatic white balance off the temperature reaches the camera");
    // The three are the refused 5000, the switch to manual and the accepted 5000; the two queries
    // do not count.
    check(camera.controlWrites().size() == 3, "every request to change a control is recorded");
    close(fd);
}

void checkCapture(FakeWebcam& camera) {
    // One round takes compressed frames and decodes them, the other takes raw ones, so both kinds
    // of format go through v4l2src.
    for (const char* caps : {"image/jpeg,width=1280,height=720 ! jpegdec",
                             "video/x-raw,format=YUY2,width=640,height=480"}) {
        const std::string result = runPipeline("v4l2src device=" + camera.devicePath() +
                                               " num-buffers=10 ! " + caps + " ! fakesink");
        // num-buffers=10 makes v4l2src end the stream after ten frames, so "EOS" means that all
        // ten were captured without an error.
        check(result == "EOS", std::string("v4l2src captures ") + caps + ": " + result);
    }
    // Frame numbers start at 1 when the node is plugged, so this is a frame from the first,
    // compressed round.
    const auto frame = camera.frame(1);
    check(frame && frame->kind == VistrelWebcamWhole && frame->rgb == 0x3070c0,
          "the first frame is recorded whole in the camera's colour");
}

// PipeWire's V4L2 source exports each MMAP buffer with EXPBUF and hands the descriptor to its
// clients; it passes the requests through an int, so that they arrive sign-extended.
void checkExport(FakeWebcam& camera) {
    // Opened without O_NONBLOCK, so that the DQBUF below waits for a frame instead of failing with
    // EAGAIN.
    const int fd = open(camera.devicePath().c_str(), O_RDWR);
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = 640;
    format.fmt.pix.height = 480;
    format.fmt.pix.pixelformat = V4L2_PIX_FMT_YUYV;
    v4l2_requestbuffers request{2, V4L2_BUF_TYPE_VIDEO_CAPTURE, V4L2_MEMORY_MMAP, 0, 0, {}};
    // The request number has its top bit set, so as an int it is negative, and widening it to
    // unsigned long fills the upper half with ones: 0xc0405610 arrives as 0xffffffffc0405610.
    const int asInt = static_cast<int>(VIDIOC_EXPBUF);
    v4l2_exportbuffer exported[2] = {};
    void* mapped[2] = {};
    bool prepared = ioctl(fd, VIDIOC_S_FMT, &format) == 0 &&
                    ioctl(fd, VIDIOC_REQBUFS, &request) == 0 && request.count == 2;
    for (std::uint32_t i = 0; prepared && i < 2; ++i) {
        exported[i] = {V4L2_BUF_TYPE_VIDEO_CAPTURE, i, 0, O_RDONLY | O_CLOEXEC, -1, {}};
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = i;
        // Each buffer is also queued here, so that the camera has somewhere to put frames once
        // streaming starts.
        prepared = ioctl(fd, asInt, &exported[i]) == 0 && ioctl(fd, VIDIOC_QBUF, &buffer) == 0;
        // Maps through the exported descriptor, with the size S_FMT filled in. The mapping must be
        // read-only because the descriptor is.
        mapped[i] =
            mmap(nullptr, format.fmt.pix.sizeimage, PROT_READ, MAP_SHARED, exported[i].fd, 0);
        prepared = prepared && mapped[i] != MAP_FAILED;
    }
    // The access mode and close-on-exec live in separate flag words, read with F_GETFL and
    // F_GETFD.
    check(prepared && (fcntl(exported[0].fd, F_GETFL) & O_ACCMODE) == O_RDONLY &&
              (fcntl(exported[0].fd, F_GETFD) & FD_CLOEXEC),
          "EXPBUF, asked with a sign-extended request, gives a read-only close-on-exec "
          "descriptor of each buffer");
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    v4l2_buffer done{};
    done.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    done.memory = V4L2_MEMORY_MMAP;
    prepared = prepared && ioctl(fd, VIDIOC_STREAMON, &type) == 0 &&
               ioctl(fd, VIDIOC_DQBUF, &done) == 0 && done.index < 2;
    // Maps the same buffer a second way, through the node and the buffer's offset, to compare with
    // the exported view.
    void* ours =
        prepared ? mmap(nullptr, done.length, PROT_READ, MAP_SHARED, fd, done.m.offset) : nullptr;
    prepared = prepared && ours != MAP_FAILED;
    // Gives an empty string when a step before failed, so the checks below fail without touching
    // an invalid mapping. prepared is captured by value, so its value at this point decides.
    const auto bytes = [&done, prepared](const void* memory) {
        return prepared ? std::string(static_cast<const char*>(memory), done.bytesused)
                        : std::string();
    };
    // The index is checked before use, so that a bad answer from DQBUF cannot reach past the two
    // mappings.
    const void* copy = mapped[done.index < 2 ? done.index : 0];
    const std::string frame = bytes(ours);
    // Some byte has to differ from zero, or two blank views would pass as equal.
    check(frame.find_first_not_of('\0') != std::string::npos && bytes(copy) == frame,
          "an exported buffer holds the frame the camera put in it");
    // REQBUFS with a count of 0 frees the buffers. The exported view is then compared with the
    // copy taken in frame, not with the other mapping.
    request.count = 0;
    check(prepared && ioctl(fd, VIDIOC_STREAMOFF, &type) == 0 &&
              ioctl(fd, VIDIOC_REQBUFS, &request) == 0 && bytes(copy) == frame,
          "an exported buffer keeps its memory after the buffers are freed");
    if (prepared) {
        munmap(ours, done.length);
    }
    for (std::uint32_t i = 0; i < 2; ++i) {
        if (mapped[i] != nullptr && mapped[i] != MAP_FAILED) {
            munmap(mapped[i], format.fmt.pix.sizeimage);
        }
        if (exported[i].fd >= 0) {
            close(exported[i].fd);
        }
    }
    close(fd);
}

void checkUnplug(FakeWebcam& camera) {
    // runPipeline() takes a plain function pointer, which a capturing lambda cannot become; a
    // static needs no capture. It is set on the first call only, so this function can serve one
    // camera.
    static FakeWebcam* unplugged = &camera;
    const std::string result = runPipeline("v4l2src device=" + camera.devicePath() + " ! fakesink",
                                           [] { unplugged->unplug(); });
    check(result == "Could not read from resource.", "an unplug ends the capture: " + result);
    // The capture ended with the node gone, so it is plugged again to have an open file at the
    // moment of the next unplug.
    camera.plug("card=Check Cam");
    const int fd = open(camera.devicePath().c_str(), O_RDWR);
    camera.unplug();
    pollfd polled{fd, POLLIN, 0};
    v4l2_capability capability{};
    // POLLERR is reported whether asked for or not. The && order matters too: errno is read
    // straight after the ioctl that has to set it.
    check(poll(&polled, 1, 1000) == 1 && (polled.revents & POLLERR) &&
              ioctl(fd, VIDIOC_QUERYCAP, &capability) == -1 && errno == ENODEV,
          "an unplugged node's open file polls as an error and answers ENODEV");
    close(fd);
    check(open(camera.devicePath().c_str(), O_RDWR) == -1 && errno == ENOENT,
          "an unplugged node cannot be opened");
}

// A camera whose fault unplugs it after some frames ends the capture, and comes back as a new
// device after its replug delay.
void checkSelfUnplug() {
    // Nodes 0 and 1 are held by main(), so this camera takes the next one.
    FakeWebcam camera(2);
    camera.plug("card=Flaky Cam\nunplug_after_frames=5\nreplug_after_ms=200");
    const std::string result = runPipeline("v4l2src device=" + camera.devicePath() + " ! fakesink");
    check(result == "Could not read from resource.", "the camera unplugs itself: " + result);
    // Waits at most 100 times 50 ms, 5 seconds in all, for a replug due after 200 ms.
    for (int wait = 0; wait < 100 && !camera.isPlugged(); ++wait) {
        g_usleep(50000);
    }
    // Ten frames are more than the five after which the fault struck, so "EOS" shows that it does
    // not strike again.
    check(camera.isPlugged() && listedCameras().find("Flaky Cam") != std::string::npos &&
              runPipeline("v4l2src device=" + camera.devicePath() + " num-buffers=10 ! fakesink") ==
                  "EOS",
          "it comes back, listed, and captures without unplugging again");
}

} // namespace

int main(int argc, char** argv) {
    gst_init(&argc, &argv);
    const std::string reason = FakeWebcam::unavailableReason();
    if (!reason.empty()) {
        std::printf("SKIP: %s\n", reason.c_str());
        // Test runners such as Automake's and Meson's take exit status 77 as skipped, not failed.
        return 77;
    }
    FakeWebcam camera(0);
    FakeWebcam metadata(1);
    // Both nodes get the same card name on purpose: the listing check has to tell them apart by
    // what they can do.
    check(camera.plug("card=Check Cam") && metadata.plug("card=Check Cam\nnode=metadata"),
          "two nodes plug: " + camera.error() + metadata.error());
    // The order counts: the unplug check leaves this camera unplugged, so it comes after the
    // others that use it.
    checkListing(camera);
    checkControls(camera);
    checkCapture(camera);
    checkExport(camera);
    checkUnplug(camera);
    checkSelfUnplug();
    return failures == 0 ? 0 : 1;
}
