#include "io/BmpLoader.h"

#include "errors/Exception.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes a file descriptor when it goes out of scope.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) {
            close(fd);
        }
    }
};

} // namespace

QImage BmpLoader::decode(const QByteArray& bytes) {
    if (bytes.isEmpty()) {
        return QImage();
    }
    return BmpDecoder(bytes).decode();
}

QImage BmpLoader::loadFromFile(const QString& fileName) {
    QImage none;
    return loadFromFile(fileName, none);
}

QImage BmpLoader::loadFromFile(const QString& fileName, QImage& canvas) {
    const QByteArray bytes = readFile(fileName);
    return bytes.isEmpty() ? QImage() : BmpDecoder(bytes).decodeOver(canvas);
}

QByteArray BmpLoader::readFile(const QString& fileName,
                               const std::function<void(int fd)>& beforeRead) {
    const QByteArray path = QFile::encodeName(fileName);
    // A pipe would block the open until a writer comes, a device may never end: only a regular
    // file is opened, and opening does not wait. What is opened is checked again, since the name
    // may have been given to something else in between.
    struct stat info {};
    if (stat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
        throw EFOpenError(fileName);
    }
    const Descriptor file{open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (file.fd < 0 || fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        fcntl(file.fd, F_SETFL, 0) != 0) {
        throw EFOpenError(fileName);
    }
    if (info.st_size > MaxFileBytes) {
        throw EInvalidGraphic::TooLarge(BmpDecoder::MaxPictureMegabytes);
    }
    if (beforeRead) {
        beforeRead(file.fd);
    }
    // Read to the end, whatever the size was: the file may have shrunk or grown since.
    QByteArray bytes(qsizetype(info.st_size) + 1, Qt::Uninitialized);
    qsizetype used = 0;
    for (;;) {
        if (used == bytes.size()) {
            if (used > MaxFileBytes) {
                throw EInvalidGraphic::TooLarge(BmpDecoder::MaxPictureMegabytes);
            }
            bytes.resize(std::min(used * 2, MaxFileBytes + 1));
        }
        const ssize_t got = read(file.fd, bytes.data() + used, size_t(bytes.size() - used));
        if (got == 0) {
            break;
        }
        if (got < 0 && errno != EINTR) {
            throw EFOpenError(fileName);
        }
        used += got > 0 ? got : 0;
    }
    bytes.truncate(used);
    return bytes;
}
