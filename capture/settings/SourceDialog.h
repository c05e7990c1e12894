#pragma once

#include "capture/settings/CaptureMode.h"

#include <QDialog>
#include <QList>

#include "capture/gstref/GstRef.h"

#include <gst/video/colorbalance.h>

#include <memory>

// A camera's colour balance (an interface) and its channels are GObjects.
template <> struct gstref::GObjectType<GstColorBalance> : std::true_type {};
template <> struct gstref::GObjectType<GstColorBalanceChannel> : std::true_type {};

class ControlSlider;
class QComboBox;
class QFormLayout;
class QLabel;
class V4l2ControlEditor;
class V4l2Controls;
class V4l2Device;

// The device's own settings, applied while the picture runs: its V4L2 controls when it has a
// device node, else the colour balance channels of its element; a Defaults button; and the
// device's modes. The dialog never reconnects: after exec() the caller compares chosenMode()
// with the mode it runs and reconnects when they differ.
class SourceDialog : public QDialog {
    Q_OBJECT
public:
    // source may be null; v4l2Node is empty for a device without one; device replaces the
    // node's system calls (null: the real ones).
    SourceDialog(const QString& deviceName, GstElement* source, const QString& v4l2Node,
                 const QList<CaptureMode>& modes, const CaptureMode& current,
                 QWidget* parent = nullptr, V4l2Device* device = nullptr);
    ~SourceDialog() override;

    // Whether the dialog would show any control for this device.
    static bool hasControls(GstElement* source, const QString& v4l2Node,
                            V4l2Device* device = nullptr);
    // Whether the dialog has anything to offer: a control, or a choice of modes.
    static bool hasContent(GstElement* source, const QString& v4l2Node,
                           const QList<CaptureMode>& modes, V4l2Device* device = nullptr);

    // The mode selected in the dialog; the current one when nothing else was picked.
    CaptureMode chosenMode() const;

private:
    QWidget* createModes();
    QWidget* createControls(GstElement* source, const QString& v4l2Node, V4l2Device* device);
    void addV4l2Controls(QFormLayout* form);
    void addColorBalance(QFormLayout* form);
    void applyV4l2(quint32 id, qint32 value);
    void applyChannel(int channel, int value);
    void showV4l2Values();
    void restoreDefaults();
    // Shows lines about what the camera refused; none hides them.
    void showRefused(const QStringList& lines);

    QList<CaptureMode> m_modes;
    CaptureMode m_current;
    QComboBox* m_modeBox = nullptr;
    std::unique_ptr<V4l2Controls> m_v4l2;
    QList<V4l2ControlEditor*> m_editors;
    GstRef<GstColorBalance> m_balance;
    QList<GstRef<GstColorBalanceChannel>> m_channels;
    QLabel* m_refused = nullptr;
    QString m_nodeError;
    QList<ControlSlider*> m_channelSliders;
};
