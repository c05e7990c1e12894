#pragma once
// What the camera's settings refused, with the system's reason. Warnings are on by default, the
// rest with QT_LOGGING_RULES="vistrel.capture*=true".

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(settingsLog)
