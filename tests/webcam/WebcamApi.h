#pragma once
// The C interface of the fake webcam library (libvistrel_webcam.so). A test in a process that
// has the library preloaded finds these functions with dlsym(RTLD_DEFAULT, ...); FakeWebcam.h
// wraps them. Node N is /dev/videoN. Functions that return int return 0 on success and a
// negative errno value on failure, with a text for vistrel_webcam_error().

#ifdef __cplusplus
extern "C" {
#endif

// What was in a frame the camera handed to the application.
enum VistrelWebcamFrameKind {
    VistrelWebcamWhole = 0, // the whole picture, in one colour
    VistrelWebcamTruncated, // an MJPEG frame cut short
    VistrelWebcamGarbage,   // random bytes
    VistrelWebcamEmpty      // no bytes at all
};

struct VistrelWebcamFrame {
    unsigned long long number; // 1 for the first frame handed over since the node was plugged
    unsigned sequence;         // the sequence number DQBUF gave it
    unsigned rgb;              // the colour it shows when whole, 0xRRGGBB
    int kind;                  // a VistrelWebcamFrameKind
    unsigned bytesUsed;
};

struct VistrelWebcamCounters {
    unsigned long long framesSent;    // frames handed to the application
    unsigned long long framesDropped; // frames the camera made while no buffer was queued
    int openFiles;                    // open files of the node
    int streaming;                    // 1 between STREAMON and STREAMOFF
    int controlWrites;                // S_CTRL and S_EXT_CTRLS requests, accepted or not
};

struct VistrelWebcamControlWrite {
    unsigned id;
    int value;
    int error; // 0 when the camera took it
};

// NOLINTBEGIN(readability-identifier-naming): a C interface, in the C library's naming style
int vistrel_webcam_plug(int index, const char* config);
int vistrel_webcam_unplug(int index);
int vistrel_webcam_is_plugged(int index);
// Applies key=value lines to a plugged node while it runs (colour, faults, ...).
int vistrel_webcam_configure(int index, const char* config);
int vistrel_webcam_control(int index, unsigned id, int* value);
int vistrel_webcam_control_write(int index, int position, struct VistrelWebcamControlWrite* out);
int vistrel_webcam_counters(int index, struct VistrelWebcamCounters* out);
// Frame `number` (1 for the first), if it is among the last 1024 handed over.
int vistrel_webcam_frame(int index, unsigned long long number, struct VistrelWebcamFrame* out);
// What the last failing call of this thread failed for.
const char* vistrel_webcam_error(void);
// NOLINTEND(readability-identifier-naming)

#ifdef __cplusplus
}
#endif
