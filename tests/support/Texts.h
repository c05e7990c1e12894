#pragma once
// The texts the program shows, as ModalAnswerer records them ("title|text|icon").
#include <QMessageBox>
#include <QString>

namespace Texts {

// An exception report of `message`, which already carries the report's full stop.
inline QString report(const QString& message) {
    return QStringLiteral("Vistrel|%1|%2").arg(message).arg(int(QMessageBox::Critical));
}

// A plain message box.
inline QString message(const QString& text) {
    return QStringLiteral("Vistrel|%1|%2").arg(text).arg(int(QMessageBox::NoIcon));
}

inline const QString OpenFailed = message(QStringLiteral("Error: Unable to open video stream."));
inline const QString NoNewPicture =
    report(QStringLiteral("No new picture was taken: the camera delivered no frame."));
inline const QString NoSnapshot = report(QStringLiteral("Cannot open file images//static.bmp."));

// The lines drawn in the preview box in place of a picture.
inline const QString NoCamera = QStringLiteral("No camera found.");
inline QString cameraStopped(const QString& camera) {
    return QStringLiteral("The camera \"%1\" stopped.").arg(camera);
}

} // namespace Texts
