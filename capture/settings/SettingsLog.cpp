/*
 * Defines the settings log category; debug and info messages start disabled.
 */
#include "capture/settings/SettingsLog.h"

Q_LOGGING_CATEGORY(settingsLog, "vistrel.capture.settings", QtWarningMsg)
