// A program that leaks on purpose, built only in the sanitizer build: it proves that leaks of
// our own code still fail that build, also when the memory comes from GLib or GStreamer on our
// behalf. Each leak has its own size so that the check can find it in the report. The leaks are
// made on a thread that has ended before the check, so that no stale copy of a pointer on a
// stack hides them.
#include <gst/gst.h>

#include <QString>

#include <cstdlib>
#include <thread>

namespace {

// Keeps the compiler from removing an allocation whose pointer is dropped.
void* volatile sink = nullptr;

void leakWithGlib() {
    sink = g_strdup(QString(1111, QLatin1Char('g')).toUtf8().constData()); // 1112 bytes
    sink = g_malloc(2222);
}

void leakWithGstreamer() {
    // Made with plain malloc only under G_SLICE=always-malloc, as the sanitizer build runs.
    sink = gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, 3333, nullptr);
}

void leakWithNew() {
    sink = new char[4444];
}

} // namespace

int main(int argc, char* argv[]) {
    gst_init(&argc, &argv);
    std::thread leaking([] {
        leakWithNew();
        leakWithGlib();
        leakWithGstreamer();
        sink = nullptr;
    });
    leaking.join();
    return EXIT_SUCCESS;
}
