#pragma once
// The test camera's script types as values of Qt Test's tables of cases.
#include "DeviceScript.h"

#include <QMetaType>

Q_DECLARE_METATYPE(testcam::DeviceScript)
Q_DECLARE_METATYPE(testcam::Fault)
