#pragma once
// TVideo, the capture control: lists the capture drivers, hosts a capture window as its child,
// starts and stops the live picture, sizes itself to the driver's image, opens the driver's
// dialogs and writes the current frame to a DIB file.

#include "capture/api/CaptureApi.h"

#include <QStringList>
#include <QWidget>
#include <memory>

// A method pointer: an object together with a function that calls one of its members.
// NOLINTBEGIN(readability-identifier-naming): names the design gives
struct TVideoFrameEvent {
    using Function = void (*)(void* Object, LPBYTE VideoBuffer, DWORD BufferSize);
    void* Object = nullptr;
    Function Code = nullptr;

    bool IsSet() const { return Code != nullptr; }

    template <class T, void (T::*Method)(LPBYTE, DWORD)> static TVideoFrameEvent Of(T* object) {
        return {object, [](void* o, LPBYTE buffer, DWORD size) {
                    (static_cast<T*>(o)->*Method)(buffer, size);
                }};
    }
};
// NOLINTEND(readability-identifier-naming)

// NOLINTBEGIN(readability-identifier-naming): names the design gives
class TVideo : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QStringList InstalledDrivers READ InstalledDriversValue WRITE SetInstalledDrivers)
    Q_PROPERTY(int DrvCount READ DrvCount WRITE SetDriverCount)
    Q_PROPERTY(int DrvIndex READ DrvIndex WRITE SetDriverIndex)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnable)
    Q_PROPERTY(bool UseOverlay READ UseOverlay WRITE SetUseOverlay)
    Q_PROPERTY(int FrameRate READ FrameRate WRITE SetFrameRate)

public:
    explicit TVideo(QWidget* parent = nullptr);
    ~TVideo() override;

    // Enumerates the drivers anew on every call; the list belongs to the control and is
    // replaced by the next call.
    QStringList* GetInstalledDrivers();
    void SetInstalledDrivers(const QStringList& value);
    void SetDriverCount(int value);
    void SetDriverIndex(int value);
    virtual void SetAutoSize(bool value);
    void SetEnable(bool value);
    void SetUseOverlay(bool value);
    void SetFrameRate(int value);
    void SetOnFrame(TVideoFrameEvent handler);
    TVideoFrameEvent GetOnFrame() const;

    int DrvCount() const { return FDrvCount; }
    int DrvIndex() const { return FDrvIndex; }
    bool AutoSize() const { return FAutoSize; }
    bool Enabled() const { return FEnabled; }
    bool UseOverlay() const { return FUseOverlay; }
    int FrameRate() const { return FFrameRate; }
    int GetVideoWidth() const { return FVideoWidth; }
    int GetVideoHeight() const { return FVideoHeight; }
    // The handle of the capture window of the last start, for the program's own look at it.
    HWND CaptureWindowHandle() const { return FCapWnd; }

    bool StartVideo();
    void StopVideo();
    void UpdateWindowSize();

    bool hasVideoSourceDlg();
    bool hasVideoFormatDlg();
    bool hasVideoDisplayDlg();
    void ExecuteSourceDlg();
    void ExecuteFormatDlg();
    void ExecuteDisplayDlg();

    void SaveFrameToFile(QString name);
    // Saves as SaveFrameToFile does and gives the capture window's answer (WM_CAP_FILE_SAVEDIBA),
    // for a program that tells a failed write from a missing frame.
    LRESULT saveFrame(const QString& name);

    // The line the control shows in place of a picture when a start found no camera; empty
    // when it shows none.
    QString notice() const { return m_notice; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList InstalledDriversValue();
    LRESULT GuardedSend(UINT message, WPARAM wParam, LPARAM lParam);
    bool QueryCaps(CAPDRIVERCAPS& caps);
    void StartOrReport();
    void ModeChangeFailed();

    std::unique_ptr<QStringList> FInstalledDrivers;
    int FDrvCount = 0;
    int FDrvIndex = 0;
    int FVideoWidth = 0;
    int FVideoHeight = 0;
    int FFrameRate = 15;
    bool FAutoSize = true;
    bool FEnabled = false;
    bool FUseOverlay = false;
    HWND FCapWnd = NullHwnd;
    bool FCapWndOpen = false;
    QString m_notice;
};
// NOLINTEND(readability-identifier-naming)
