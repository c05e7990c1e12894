#pragma once

#include <QString>

// The file descriptors the program may open. Below a few dozen, the start does not fail: it
// goes wrong where nobody looks. Fontconfig cannot read its caches, and on X11 the window's
// first paint asks the X server for a shared memory segment, which comes back as a descriptor
// inside the reply; with none free the system drops it, and the paint waits for that reply
// forever: a black window that answers nothing, not even a request to end.
namespace FileDescriptors {

// What the program needs beside those it was started with: its own at the most (the window
// system's connection, GStreamer's and Qt's wake-ups, a camera and a picture being saved, the
// save dialog, the plugin scanner's pipes while GStreamer starts) are about thirty; twice that
// leaves room for a camera whose buffers come as descriptors.
constexpr int Needed = 64;

// Makes sure that `Needed` more descriptors can be opened, raising the soft limit (ulimit -Sn)
// as far as needed when the hard one allows it. Returns why not, or empty. Call it before the
// program opens anything.
QString reserve();

} // namespace FileDescriptors
