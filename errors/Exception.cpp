/*
 * Composes each exception's message text and passes it to the base class, which keeps it as a
 * QString and as UTF-8 bytes.
 */
#include "errors/Exception.h"

#include <cstring>

// The conversion happens here, so that what(), which is noexcept, only returns a pointer; that
// pointer lasts as long as the exception object.
Exception::Exception(const QString& message) : m_message(message), m_utf8(message.toUtf8()) {}

EFOpenError::EFOpenError(const QString& fileName)
    : Exception(QStringLiteral("Cannot open file ") + fileName) {}

EFCreateError::EFCreateError(const QString& fileName)
    : Exception(QStringLiteral("Cannot create file ") + fileName) {}

// `systemError` is a positive errno value. ENOSPC, for example, ends the message with ": No space
// left on device" in an English locale.
EFCreateError::EFCreateError(const QString& fileName, int systemError)
    : Exception(QStringLiteral("Cannot create file ") + fileName + QStringLiteral(": ") +
                QString::fromLocal8Bit(std::strerror(systemError))) {}

EReadError::EReadError() : Exception(QStringLiteral("Stream read error")) {}

EInvalidGraphic::EInvalidGraphic() : Exception(QStringLiteral("Bitmap image is not valid")) {}

EInvalidGraphic::EInvalidGraphic(const QString& message) : Exception(message) {}

EInvalidGraphic EInvalidGraphic::TooLarge(qint64 megabytes) {
    return EInvalidGraphic(
        QStringLiteral("Bitmap image is too large: it needs more than %1 MB").arg(megabytes));
}

EConvertError::EConvertError(const QString& message) : Exception(message) {}

EConvertError EConvertError::InvalidInteger(const QString& text) {
    // The text is quoted unchanged, so an empty one shows as ''.
    return EConvertError(QLatin1Char('\'') + text +
                         QStringLiteral("' is not a valid integer value"));
}

EOutOfResources::EOutOfResources(const QString& message) : Exception(message) {}

EOutOfResources EOutOfResources::NoTimers() {
    return EOutOfResources(QStringLiteral("Not enough timers available"));
}
