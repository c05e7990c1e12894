#pragma once

// GStreamer's plugin scanner: GStreamer's start loads each new or changed plugin in a process
// of its own (gst-plugin-scanner), so that a plugin that crashes does not take the program with
// it. A plugin whose loading never ends keeps that process, and so the start, waiting forever;
// the process then outlives the program unless the program ends it.
namespace PluginScanner {

// Ends, at once, every plugin scanner this process started.
void endChildren();

} // namespace PluginScanner
