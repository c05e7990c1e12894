/*
 * Swaps Qt's global message handler on construction and puts the earlier one back on destruction.
 * Messages of other categories are dropped meanwhile, not passed on.
 */
#pragma once
// Collects what the capture side logs (the vistrel.capture categories) while it lives.
#include <QByteArray>
#include <QLoggingCategory>
#include <QStringList>

class CaptureLogRecorder {
public:
    CaptureLogRecorder() {
        recorded = {};
        m_previous = qInstallMessageHandler(&record);
    }
    ~CaptureLogRecorder() { qInstallMessageHandler(m_previous); }
    CaptureLogRecorder(const CaptureLogRecorder&) = delete;
    CaptureLogRecorder& operator=(const CaptureLogRecorder&) = delete;

    static const QStringList& lines() { return recorded; }
    static QStringList containing(const QString& text) {
        return recorded.filter(text, Qt::CaseInsensitive);
    }

private:
    static void record(QtMsgType, const QMessageLogContext& context, const QString& message) {
        if (QByteArray(context.category).startsWith("vistrel.capture")) {
            recorded << message;
        }
    }
    // Static because Qt's handler is a plain function without an object; the lines outlast the
    // recorder until the next one clears them.
    static inline QStringList recorded;
    QtMessageHandler m_previous = nullptr;
};
