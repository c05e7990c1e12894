#pragma once

#include <QList>
#include <QString>

#include <utility>

// What a device node reports about one of its controls, and the control's current value.
struct V4l2Control {
    enum class Type { Integer, Boolean, Menu, IntegerMenu, Button };

    quint32 id = 0;
    Type type = Type::Integer;
    QString name;
    qint32 minimum = 0;
    qint32 maximum = 0;
    qint32 step = 1;
    qint32 defaultValue = 0;
    qint32 value = 0;
    bool inactive = false;      // another control (usually an automatic one) governs it for now
    bool readOnly = false;      // read-only, or grabbed by a streaming application
    bool updatesOthers = false; // changing it may change other controls (an automatic switch)
    // Menu entries the device names, as (index, label); indices may have gaps.
    QList<std::pair<qint32, QString>> menu;

    bool isWritable() const { return !readOnly; }
    bool isEditable() const { return !readOnly && !inactive; }
};
