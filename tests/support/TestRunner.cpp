#include "TestRunner.h"

#include "capture/gstref/GstRef.h"

#include <gst/gst.h>

#include <QApplication>
#include <QStandardPaths>
#include <QTest>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#ifdef VISTREL_SANITIZE
#include <sanitizer/lsan_interface.h>
#endif

namespace {

std::map<std::string, TestRunner::Factory>& registry() {
    static std::map<std::string, TestRunner::Factory> classes;
    return classes;
}

std::vector<std::function<void()>>& releases() {
    static std::vector<std::function<void()>> registered;
    return registered;
}

// What GStreamer allocates while it starts (its registry, read from its cache) is its own for the
// whole process; ending GStreamer leaves a part of it unfreed, which LeakSanitizer would then
// report at the process's end. It is left out of the leak check, as what the libraries allocate
// while they load is.
void startGstreamer(int& argc, char**& argv) {
#ifdef VISTREL_SANITIZE
    const __lsan::ScopedDisabler registryIsGstreamers;
#endif
    gst_init(&argc, &argv);
}

bool tracesLeaks() {
    return QByteArray(qgetenv("GST_TRACERS")).contains("leaks");
}

// GStreamer 1.22 does not free the list of providers that a device provider hides (PipeWire's
// and libcamera's hide the V4L2 one) when the provider ends, which it does when GStreamer ends:
// the lists of the providers made so far (those of loaded plugins) are emptied first, so that
// LeakSanitizer does not take them for ours.
void emptyHiddenProviderLists() {
    GList* factories = gst_device_provider_factory_list_get_device_providers(GST_RANK_NONE);
    for (GList* item = factories; item != nullptr; item = item->next) {
        auto* factory = GST_DEVICE_PROVIDER_FACTORY(item->data);
        const GstRef<GstPlugin> plugin =
            GstRef<GstPlugin>::adopt(gst_plugin_feature_get_plugin(GST_PLUGIN_FEATURE(factory)));
        if (!plugin || !gst_plugin_is_loaded(plugin.get())) {
            continue;
        }
        const GstRef<GstDeviceProvider> provider =
            GstRef<GstDeviceProvider>::adopt(gst_device_provider_factory_get(factory));
        gchar** hidden =
            provider ? gst_device_provider_get_hidden_providers(provider.get()) : nullptr;
        for (gchar** name = hidden; name != nullptr && *name != nullptr; ++name) {
            gst_device_provider_unhide_provider(provider.get(), *name);
        }
        g_strfreev(hidden);
    }
    gst_plugin_feature_list_free(factories);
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
    emptyHiddenProviderLists();
    g_log_set_always_fatal(
        GLogLevelFlags(G_LOG_FATAL_MASK | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING));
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
    startGstreamer(argc, argv);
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
