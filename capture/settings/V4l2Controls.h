#pragma once

#include "capture/settings/V4l2Control.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class V4l2Device;

// The controls of one V4L2 device node (/dev/videoN): lists them with their menus, flags and
// values, and sets them. The node stays open for the object's lifetime.
class V4l2Controls {
public:
    // device: the system calls to use; null uses the real device node.
    explicit V4l2Controls(const QString& node, V4l2Device* device = nullptr);
    ~V4l2Controls();
    V4l2Controls(const V4l2Controls&) = delete;
    V4l2Controls& operator=(const V4l2Controls&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // The last failure, e.g. "Cannot open /dev/video0: Permission denied". Each failure is also
    // logged, with its errno.
    QString errorString() const { return m_error; }

    // Enabled controls of the types integer, boolean, menu, integer menu and button, in the
    // device's order. Disabled controls, class headers and other types are left out.
    const QList<V4l2Control>& controls() const { return m_controls; }
    const V4l2Control* control(quint32 id) const;

    // Queries every control again: flags, menus and values.
    bool refresh();
    // Sets one control (a button is pressed with any value) and reads back what changed: the
    // control itself, or every control when the device flags it as one whose change may change
    // others (automatic switches change other controls' flags and values).
    bool setValue(quint32 id, qint32 value);
    // Sets every writable control to its default, the controls that automatic switches govern
    // before the switches, ignoring the controls the device refuses, and queries everything
    // again. A control that an automatic mode still governs afterwards keeps the camera's value.
    // Returns the refused ones' names.
    QStringList resetToDefaults();

private:
    bool query(quint32 id, V4l2Control& control) const;
    void readMenu(V4l2Control& control) const;
    void readValue(V4l2Control& control) const;
    bool write(quint32 id, qint32 value);
    void fail(const QString& what, int code);

    std::unique_ptr<V4l2Device> m_ownDevice;
    V4l2Device* m_device;
    QString m_node;
    int m_fd = -1;
    QString m_error;
    QList<V4l2Control> m_controls;
};
