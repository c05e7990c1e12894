#pragma once
#include "capture/api/CaptureApi.h"
#include "capture/gstreamer/CapturePipeline.h"
#include "capture/settings/CaptureMode.h"

#include <gst/gst.h>

#include <QImage>
#include <QList>
#include <QTimer>
#include <QWidget>
#include <memory>

// A capture window: a child widget that connects to one camera, shows its live picture at the
// preview rate and answers the capture messages. All of it runs on the user-interface thread.
class CaptureWindow : public QWidget {
    Q_OBJECT

public:
    CaptureWindow(HWND handle, QWidget* parent);
    ~CaptureWindow() override;

    // Connects the device (a new reference is taken) in `mode`, or in its default mode when
    // mode is empty. True once the first frame has arrived.
    bool connectDevice(GstDevice* device, const CaptureMode& mode = {});
    void disconnectDevice();
    bool isConnected() const { return pipeline != nullptr; }

    bool setPreview(bool on);
    void setPreviewRate(int milliseconds);
    void setFrameCallback(CAPVIDEOCALLBACK callback) { frameCallback = callback; }

    bool status(CAPSTATUS& status) const;
    bool driverCaps(CAPDRIVERCAPS& caps) const;
    // Writes the newest frame as a DIB file; writes nothing when there is no frame.
    void saveDib(const char* name);
    void sourceDialog();
    bool formatDialog();

    // The frame on screen, for tests and the program's own look at it.
    const QImage& shownFrame() const { return shownImage; }
    QList<CaptureMode> modes() const { return deviceModes; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void previewTick();
    void showSample(GstSample* sample);
    void clearShown();
    void onPipelineFailed(unsigned generation);
    void reconnect(const CaptureMode& mode);
    static QByteArray encodeDib(GstSample* sample);
    QString deviceName() const;
    QString v4l2Node() const;

    HWND handle;
    GstDevice* device = nullptr;
    QList<CaptureMode> deviceModes;
    std::unique_ptr<CapturePipeline> pipeline;
    unsigned generation = 0;

    QTimer previewTimer;
    bool previewOn = false;
    CAPVIDEOCALLBACK frameCallback = nullptr;

    GstSample* shownSample = nullptr;
    GstMapInfo shownMap{};
    QImage shownImage;
    std::uint64_t shownSequence = 0;

    // The newest frame as a DIB file, kept for the next save of the same frame.
    QByteArray dibBytes;
    std::uint64_t dibSequence = 0;
};
