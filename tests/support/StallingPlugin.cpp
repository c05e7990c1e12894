// A GStreamer plugin whose loading does not end until the test lets it: it stands for a plugin
// that never finishes loading, which keeps GStreamer's start waiting. Its init opens the named
// pipe that VISTREL_TEST_STALL names and reads it until the test closes the other end, then
// registers nothing. The test knows the plugin is being loaded once it can open the pipe for
// writing: only then does the pipe have a reader. Without the variable it loads at once.
#include <gst/gst.h>

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

gboolean pluginInit(GstPlugin*) {
    const char* stall = std::getenv("VISTREL_TEST_STALL");
    if (stall == nullptr) {
        return FALSE;
    }
    const int pipe = ::open(stall, O_RDONLY | O_CLOEXEC);
    if (pipe >= 0) {
        char ignored[64];
        while (::read(pipe, ignored, sizeof ignored) > 0) {
        }
        ::close(pipe);
    }
    return FALSE;
}

} // namespace

#define PACKAGE "vistrel"

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, vistrelstall,
                  "A plugin that loads only when a test lets it", pluginInit, "2.0", "Proprietary",
                  "Vistrel", "Vistrel")
