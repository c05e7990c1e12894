#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// NOLINTBEGIN(readability-identifier-naming): names the design gives
// The framework's exception: a message for the exception report. what() gives it as UTF-8.
class Exception : public std::exception {
public:
    explicit Exception(const QString& message);

    const QString& Message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A file could not be opened for reading: "Cannot open file <name>".
class EFOpenError : public Exception {
public:
    explicit EFOpenError(const QString& fileName);
};

// A file could not be created or written: "Cannot create file <name>", or with the system's
// reason for it "Cannot create file <name>: <reason>".
class EFCreateError : public Exception {
public:
    explicit EFCreateError(const QString& fileName);
    EFCreateError(const QString& fileName, int systemError);
};

// A stream ended before the data it should hold: "Stream read error".
class EReadError : public Exception {
public:
    EReadError();
};

// A picture's data is not a usable bitmap: "Bitmap image is not valid".
class EInvalidGraphic : public Exception {
public:
    EInvalidGraphic();
    // A bitmap whose picture would take more memory than pictures may: "Bitmap image is too
    // large: it needs more than <megabytes> MB".
    static EInvalidGraphic TooLarge(qint64 megabytes);

private:
    explicit EInvalidGraphic(const QString& message);
};

// A text could not be converted: "'<text>' is not a valid integer value".
class EConvertError : public Exception {
public:
    explicit EConvertError(const QString& message);
    static EConvertError InvalidInteger(const QString& text);
};

// The system ran out of a resource: "Not enough timers available".
class EOutOfResources : public Exception {
public:
    explicit EOutOfResources(const QString& message);
    static EOutOfResources NoTimers();
};
// NOLINTEND(readability-identifier-naming)
