#pragma once

#include <gst/gst.h>

#include <QSize>

#include <atomic>

// The least a preview can cost: the camera's element in the same caps, converted to BGRx and
// dropped: `source ! capsfilter ! videoconvert ! video/x-raw,format=BGRx ! fakesink`. Given a
// shown size and rate, it is the least work that shows the same pictures as a preview of that
// size and rate: `source ! capsfilter ! videorate drop-only=true ! framerate=<rate> !
// videoscale method=nearest-neighbour ! <shown size> ! videoconvert ! BGRx ! fakesink`
// (without a rate, the videorate is left out). An MJPEG camera's frames are decoded by `jpegdec`
// right after the camera's caps.
// Frames are counted as the camera delivers them.
class FloorPipeline {
public:
    // Takes its own references.
    FloorPipeline(GstDevice* device, GstCaps* caps, QSize shown = {}, int shownRate = 0);
    ~FloorPipeline();
    FloorPipeline(const FloorPipeline&) = delete;
    FloorPipeline& operator=(const FloorPipeline&) = delete;

    // Plays until `warmUp + frames` frames reached the sink; the process CPU time over the last
    // `frames` of them, per frame, in seconds (0 when the pipeline failed).
    double cpuPerFrame(int warmUp, int frames);
    // Seconds from the start of building a floor pipeline until the camera delivered its first
    // frame, and until that frame reached the sink as a picture of the shown size (0 when none
    // came).
    struct FirstFrame {
        double delivered = 0;
        double shown = 0;
    };
    static FirstFrame firstFrameSeconds(GstDevice* device, GstCaps* caps, QSize shown);

private:
    static GstPadProbeReturn onBuffer(GstPad* pad, GstPadProbeInfo* info, gpointer self);
    static GstPadProbeReturn onShown(GstPad* pad, GstPadProbeInfo* info, gpointer self);

    GstElement* m_pipeline = nullptr;
    GstPad* m_sinkPad = nullptr;
    std::atomic<int> m_arrived{0};
    std::atomic<bool> m_finished{false};
    std::atomic<double> m_firstArrival{0};
    std::atomic<double> m_firstShown{0};
    int m_warmUp = 0;
    int m_frames = 0;
    double m_firstCpu = 0;
    double m_lastCpu = 0;
};
