#pragma once
#include "capture/api/CaptureApi.h"
#include "capture/gstreamer/CapturePipeline.h"
#include "capture/gstreamer/FrameConverter.h"
#include "capture/gstref/GstRef.h"
#include "capture/settings/CaptureMode.h"

#include <gst/gst.h>

#include <QByteArray>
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

    // Connects the device in `mode`, or in its default mode when mode is empty. True once the
    // first frame has arrived; on false the window is left unconnected.
    bool connectDevice(const GstRef<GstDevice>& device, const CaptureMode& mode = {});
    void disconnectDevice();
    bool isConnected() const { return m_pipeline != nullptr; }

    bool setPreview(bool on);
    void setPreviewRate(int milliseconds);
    void setFrameCallback(CAPVIDEOCALLBACK callback) { m_frameCallback = callback; }

    bool status(CAPSTATUS& status) const;
    bool driverCaps(CAPDRIVERCAPS& caps) const;
    // Writes the newest frame as a DIB file; writes nothing when there is no frame, or only an
    // old one of a camera that has stopped delivering. The answer is that of WM_CAP_FILE_SAVEDIBA.
    LRESULT saveDib(const char* name);
    // Shows the device's settings and connects it again in the mode picked there. False when
    // the camera would not open in that mode; it then runs in its previous mode again if it
    // still opens in that one, and is left unconnected if not.
    bool sourceDialog();
    bool formatDialog();

    // The picture on screen, at the size it is shown; null when none is.
    QImage shownFrame() const { return m_shown; }
    // The part of the window that shows, in its own coordinates: the picture is fitted to it.
    QRect shownArea() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void startPreview();
    void updatePreviewTarget();
    QRect followShownArea();
    void previewTick();
    bool showNewestPicture();
    void callBack();
    void releaseCallbackFrame();
    void release();
    void onPipelineFailed(unsigned generation);
    // Connects the device again in `mode`, or, failing that, in `previous`. True when `mode`
    // runs.
    bool reconnect(const CaptureMode& mode, const CaptureMode& previous);
    QString deviceName() const;
    QString v4l2Node() const;

    HWND m_handle;
    GstRef<GstDevice> m_device;
    QList<CaptureMode> m_modes;
    std::unique_ptr<CapturePipeline> m_pipeline;
    unsigned m_generation = 0;

    QTimer m_previewTimer;
    bool m_previewOn = false;
    CAPVIDEOCALLBACK m_frameCallback = nullptr;

    // The picture on screen, made by the pipeline at the size it is shown. The frame callback
    // gets the camera's own bytes of its frame, mapped until the next tick.
    QImage m_shown;
    QSize m_shownFrameSize;
    std::uint64_t m_shownSequence = 0;
    GstRef<GstSample> m_shownSample;
    bool m_callbackDue = false; // the shown frame has not been handed to the callback yet
    GstRef<GstSample> m_callbackSample;
    GstMapInfo m_callbackMap{};

    // A saved frame is converted at its full size.
    FrameConverter m_saveConverter;

    // The newest frame as a DIB file, kept for the next save of the same frame.
    QByteArray m_dibBytes;
    std::uint64_t m_dibSequence = 0;
};
