#pragma once
#include "capture/api/CaptureApi.h"
#include "capture/gstreamer/CapturePipeline.h"
#include "capture/gstreamer/FrameConverter.h"
#include "capture/gstref/GstRef.h"
#include "capture/settings/CaptureMode.h"

#include <gst/gst.h>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

class CaptureView;

// What a capture window does besides painting: it connects to one camera, runs its pipeline in
// the mode chosen, makes the live picture at the preview rate and hands it to its view, keeps
// the newest frame for a save, opens the camera's dialogs and answers the capture messages. A
// camera that stops while connected (unplugged, its stream failed) is released at once and
// reported by cameraStopped. All of it runs on the user-interface thread.
class CaptureSession : public QObject {
    Q_OBJECT

public:
    // The session of the capture window `handle`, whose picture `view` paints. A view that is
    // destroyed (with the widget it sits in) lets go of the camera.
    CaptureSession(HWND handle, CaptureView* view);
    ~CaptureSession() override;
    CaptureSession(const CaptureSession&) = delete;
    CaptureSession& operator=(const CaptureSession&) = delete;

    // The view, or nullptr once it has been destroyed: the capture window is gone then.
    CaptureView* view() const { return m_view.data(); }

    // Connects the device in `mode`, or in its default mode when mode is empty. True once the
    // first frame has arrived; on false the session is left unconnected.
    bool connectDevice(const GstRef<GstDevice>& device, const CaptureMode& mode = {});
    void disconnectDevice();
    bool isConnected() const { return m_pipeline != nullptr; }

    bool setPreview(bool on);
    void setPreviewRate(int milliseconds);
    void setFrameCallback(CAPVIDEOCALLBACK callback);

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

signals:
    // The camera of a connected session stopped: it was unplugged, or its stream failed (the
    // log says why). `camera` is its name.
    void cameraStopped(const QString& camera);

private:
    void startPreview();
    void updatePreviewTarget();
    void previewTick();
    bool showNewestPicture();
    void callBack();
    void release();
    void onPipelineFailed(unsigned generation);
    bool encodeNewestFrame();
    QByteArray encode(GstSample* sample);
    // Connects the device again in `mode`, or, failing that, in `previous`. True when `mode`
    // runs.
    bool reconnect(const CaptureMode& mode, const CaptureMode& previous);
    QString deviceName() const;
    QString v4l2Node() const;

    HWND m_handle;
    QPointer<CaptureView> m_view;
    GstRef<GstDevice> m_device;
    QList<CaptureMode> m_modes;
    std::unique_ptr<CapturePipeline> m_pipeline;
    unsigned m_generation = 0;

    QTimer m_previewTimer;
    bool m_previewOn = false;
    CAPVIDEOCALLBACK m_frameCallback = nullptr;

    // The sequence of the frame whose picture the view shows, and of the last frame handed to
    // the frame callback.
    std::uint64_t m_shownSequence = 0;
    std::uint64_t m_calledBackSequence = 0;
    bool m_callbackDue = false; // the picture shown has not been followed by a callback yet

    // A saved frame is converted at its full size.
    FrameConverter m_saveConverter;
    // The memory of the last saved frame's picture, for the next.
    QImage m_saveCanvas;

    // The newest frame as a DIB file, kept for the next save of the same frame, and for a save
    // made before the program is back in its event loop (one handler's saves, one picture).
    QByteArray m_dibBytes;
    std::uint64_t m_dibSequence = 0;
    bool m_samePicture = false;
};
