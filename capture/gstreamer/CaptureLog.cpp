/*
 * Defines the logging category the camera code shares, with debug and info messages off by
 * default.
 */
#include "capture/gstreamer/CaptureLog.h"

Q_LOGGING_CATEGORY(captureLog, "vistrel.capture", QtWarningMsg)
