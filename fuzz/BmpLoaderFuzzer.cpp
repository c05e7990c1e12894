// libFuzzer target for the bitmap loader and its decoder. Every input must end as a picture or
// as one of the loader's own error texts, and reading it from a file must end the same way as
// decoding its bytes. Anything else aborts, and so does any picture the loader lets through
// that is larger than its limit or than its input could fill.
#include "errors/Exception.h"
#include "io/BmpLoader.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// A picture, or the text of the exception that ended the load.
struct Outcome {
    QImage picture;
    QString error;
    bool operator==(const Outcome& other) const {
        return error == other.error && picture == other.picture;
    }
};

template <typename Load> Outcome run(Load load) {
    Outcome outcome;
    try {
        outcome.picture = load();
    } catch (const Exception& e) {
        outcome.error = e.Message();
    }
    return outcome;
}

void fail(const char* why, const QString& detail = {}) {
    std::fprintf(stderr, "%s %s\n", why, qPrintable(detail));
    std::abort();
}

// An in-memory file with the input's bytes, reached through its /proc path.
class MemoryFile {
public:
    MemoryFile(const std::uint8_t* data, std::size_t size) : m_fd(memfd_create("bmp", 0)) {
        if (m_fd < 0 || write(m_fd, data, size) != ssize_t(size)) {
            fail("cannot write the input to a memory file");
        }
    }
    ~MemoryFile() { close(m_fd); }
    QString path() const { return QStringLiteral("/proc/self/fd/%1").arg(m_fd); }

private:
    int m_fd;
};

} // namespace

// Qt warns when a picture cannot be allocated; the fuzzer's own report is what matters.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const Outcome decoded = run([&] { return BmpLoader::decode(bytes); });
    if (decoded.error.isEmpty()) {
        const qint64 pixels = qint64(decoded.picture.width()) * decoded.picture.height();
        if (size != 0 && decoded.picture.isNull()) {
            fail("no picture and no error");
        }
        // Every picture takes 4 bytes a pixel, which is what the limit counts.
        if (pixels * 4 > BmpLoader::MaxPictureBytes ||
            (size != 0 && decoded.picture.depth() != 32)) {
            fail("picture over the limit, or not of 4 bytes a pixel");
        }
        // The densest data is run-length: two bytes fill at most a run of 255 pixels. Beyond
        // that only a small picture, of up to 256 x 256 pixels, may come from a few bytes.
        if (pixels > 128 * qint64(size) + 256 * 256) {
            fail("a picture larger than its input could fill:",
                 QStringLiteral("%1 x %2 from %3 bytes")
                     .arg(decoded.picture.width())
                     .arg(decoded.picture.height())
                     .arg(size));
        }
    } else if (decoded.error != QLatin1String("Bitmap image is not valid") &&
               decoded.error != QLatin1String("Stream read error") &&
               decoded.error !=
                   QLatin1String("Bitmap image is too large: it needs more than 256 MB")) {
        fail("unexpected error text:", decoded.error);
    }
    if (std::getenv("BMP_FUZZ_EXPECT_PICTURE") && decoded.picture.isNull()) {
        fail("a seed did not decode:", decoded.error);
    }

    const MemoryFile file(data, size);
    const Outcome loaded = run([&] { return BmpLoader::loadFromFile(file.path()); });
    if (!(loaded == decoded)) {
        fail("loading the file differs from decoding its bytes:", loaded.error);
    }
    return 0;
}
