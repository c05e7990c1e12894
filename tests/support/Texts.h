#pragma once
// The texts the program shows, as ModalAnswerer records them ("title|text|icon"), and the
// framework's exception messages they are made of. Tests compare against these, so that each
// text is written down once.
#include <QMessageBox>
#include <QString>

#include <cstring>

namespace Texts {

// An exception report of `message`, which already carries the report's full stop.
inline QString report(const QString& message) {
    return QStringLiteral("Vistrel|%1|%2").arg(message).arg(int(QMessageBox::Critical));
}

// A plain message box.
inline QString message(const QString& text) {
    return QStringLiteral("Vistrel|%1|%2").arg(text).arg(int(QMessageBox::NoIcon));
}

// The framework's exception messages, as Exception::Message() gives them: without the full stop
// that the report adds.
inline QString cannotOpenFile(const QString& name) {
    return QStringLiteral("Cannot open file ") + name;
}
inline QString cannotCreateFile(const QString& name) {
    return QStringLiteral("Cannot create file ") + name;
}
// A failed write, with the system's words for `systemError`.
inline QString cannotCreateFile(const QString& name, int systemError) {
    return cannotCreateFile(name) + QStringLiteral(": ") +
           QString::fromLocal8Bit(std::strerror(systemError));
}
inline QString notAnInteger(const QString& text) {
    return QLatin1Char('\'') + text + QStringLiteral("' is not a valid integer value");
}
inline const QString ReadError = QStringLiteral("Stream read error");
inline const QString InvalidBitmap = QStringLiteral("Bitmap image is not valid");
inline const QString TooLargeBitmap =
    QStringLiteral("Bitmap image is too large: it needs more than 256 MB");
inline const QString NoTimers = QStringLiteral("Not enough timers available");

inline const QString OpenFailed = message(QStringLiteral("Error: Unable to open video stream."));
inline const QString NoNewPicture =
    report(QStringLiteral("No new picture was taken: the camera delivered no frame."));
inline const QString NoSnapshot =
    report(cannotOpenFile(QStringLiteral("images//static.bmp")) + QLatin1Char('.'));

// The lines drawn in the preview box in place of a picture.
inline const QString NoCamera = QStringLiteral("No camera found.");
inline QString cameraStopped(const QString& camera) {
    return QStringLiteral("The camera \"%1\" stopped.").arg(camera);
}

} // namespace Texts
