#pragma once

#include "capture/settings/V4l2Device.h"

#include <QList>
#include <QMap>
#include <QString>

#include <linux/videodev2.h>
#include <utility>

// A V4L2 node that serves the control descriptions of a typical UVC webcam. It behaves like
// such a camera: automatic switches, flagged as controls whose change updates others, make the
// controls they govern inactive, and the camera refuses (EBUSY) to change a control it governs.
// Every accepted or refused S_CTRL is logged.
class FakeUvcCamera : public V4l2Device {
public:
    struct Control {
        quint32 id;
        quint32 type;
        QString name;
        qint32 minimum;
        qint32 maximum;
        qint32 step;
        qint32 defaultValue;
        quint32 flags;
        QMap<qint32, QString> menu;
    };

    static const QString Node;

    FakeUvcCamera();

    int open(const QString& path) override;
    int ioctl(int fd, unsigned long request, void* argument) override;
    void close(int fd) override;

    // Sets a value directly, as if changed by another program.
    void force(quint32 id, qint32 value) { m_values[id] = value; }
    qint32 value(quint32 id) const { return m_values.value(id); }
    bool isInactive(quint32 id) const;
    const Control* find(quint32 id) const;
    const QList<Control>& table() const { return m_table; }
    void setDefault(quint32 id, qint32 value);
    // Makes the camera report another range for a control, as a faulty or hostile one may.
    void setRange(quint32 id, qint32 minimum, qint32 maximum);

    int openError = 0;                        // errno for open(); 0 opens
    QMap<quint32, int> failingQueries;        // control id -> errno for its QUERYCTRL
    QMap<quint32, int> failingReads;          // control id -> errno for G_CTRL
    QMap<quint32, int> failingWrites;         // control id -> errno for S_CTRL
    QList<std::pair<quint32, qint32>> writes; // every S_CTRL asked for
    int openFds = 0;

private:
    int queryControl(v4l2_queryctrl& q) const;
    int queryMenu(v4l2_querymenu& m) const;
    int getControl(v4l2_control& c) const;
    int setControl(const v4l2_control& c);

    QList<Control> m_table;
    QMap<quint32, qint32> m_values;
};
