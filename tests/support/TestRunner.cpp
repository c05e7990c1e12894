#include "TestRunner.h"

#include <gst/gst.h>

#include <QApplication>
#include <QStandardPaths>
#include <QTest>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

std::map<std::string, TestRunner::Factory>& registry() {
    static std::map<std::string, TestRunner::Factory> classes;
    return classes;
}

std::vector<std::function<void()>>& releases() {
    static std::vector<std::function<void()>> registered;
    return registered;
}

bool tracesLeaks() {
    return QByteArray(qgetenv("GST_TRACERS")).contains("leaks");
}

// Releases what the tests shared and ends GStreamer, as GStreamer's own test suites do under
// the leaks tracer: the tracer lists every object still alive and warns, and that warning ends
// the run with a failure.
void endGstreamer() {
    while (!releases().empty()) {
        const std::function<void()> release = std::move(releases().back());
        releases().pop_back();
        release();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The tracer lists the objects still alive in its log, at the most detailed level.
    gst_debug_set_threshold_for_name("GST_TRACER", GST_LEVEL_TRACE);
    g_log_set_always_fatal(GLogLevelFlags(G_LOG_FATAL_MASK | G_LOG_LEVEL_CRITICAL |
                                          G_LOG_LEVEL_WARNING));
    gst_deinit();
}

} // namespace

void TestRunner::atEnd(std::function<void()> release) {
    releases().push_back(std::move(release));
}

bool TestRunner::add(const char* name, Factory factory) {
    registry()[name] = std::move(factory);
    return true;
}

int TestRunner::run(int argc, char** argv) {
    gst_init(&argc, &argv);
    // Qt keeps what the file dialog remembers (the last folder, the recent ones) in the user's
    // configuration; the tests keep theirs apart, so that they neither leave the user's
    // dialog pointing at deleted test folders nor start from what the user did last.
    QStandardPaths::setTestModeEnabled(true);
    QApplication application(argc, argv);
    QApplication::setAttribute(Qt::AA_Use96Dpi, true);
    const auto found = argc > 1 ? registry().find(argv[1]) : registry().end();
    if (found == registry().end()) {
        std::fprintf(stderr, "usage: %s <test> [Qt Test options]; the tests are:\n", argv[0]);
        for (const auto& [name, factory] : registry()) {
            std::fprintf(stderr, "  %s\n", name.c_str());
        }
        return 2;
    }
    std::unique_ptr<QObject> test = found->second();
    // The class sees its name as the program's, and the options after it.
    const int failures = QTest::qExec(test.get(), argc - 1, argv + 1);
    test.reset();
    if (tracesLeaks()) {
        endGstreamer();
    }
    return failures;
}

int main(int argc, char** argv) {
    return TestRunner::run(argc, argv);
}
