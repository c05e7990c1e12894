#pragma once
// Why a camera did what it did, for whoever has to find out: GStreamer's errors and warnings
// with the element that raised them, elements that could not be made, and cameras that would
// not start. Warnings are on by default, the rest with QT_LOGGING_RULES="vistrel.capture*=true".

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(captureLog)
