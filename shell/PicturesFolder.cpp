#include "shell/PicturesFolder.h"

#include "errors/Exception.h"

#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace {

Exception folderError(const QString& action, const QString& folder, int reason) {
    return Exception(QStringLiteral("Cannot %1 folder %2: %3")
                         .arg(action, folder, QString::fromLocal8Bit(std::strerror(reason))));
}

} // namespace

QString PicturesFolder::path() {
    // Qt reads the user's folder settings (user-dirs.dirs) as xdg-user-dir does.
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) +
           QStringLiteral("/Vistrel");
}

void PicturesFolder::enter() {
    const QString folder = path();
    const QString images = folder + QStringLiteral("/images");
    // New folders get the usual permissions under the umask, as mkdir gives them.
    std::error_code error;
    std::filesystem::create_directories(QFile::encodeName(images).toStdString(), error);
    if (error) {
        throw folderError(QStringLiteral("create"), images, error.value());
    }
    if (::chdir(QFile::encodeName(folder).constData()) != 0) {
        throw folderError(QStringLiteral("enter"), folder, errno);
    }
}
