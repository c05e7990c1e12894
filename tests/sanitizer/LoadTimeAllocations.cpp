// Linked into every program of the sanitizer build (cmake/SanitizerRules.cmake). The shared
// libraries a program loads run their constructors before main(), and some of them allocate
// there what they keep for the whole process (GLib's first block of quarks, for one, which it
// later replaces without freeing). Those blocks are not the program's leaks, and whether
// LeakSanitizer can still see a pointer to them depends on the library's version and on what
// else lies in memory, so they are excluded by when they happen, not by name:
// leak detection is off from before the first library constructor until the program's own
// constructors run. Everything allocated after that, through any library, is checked.
#include <sanitizer/lsan_interface.h>

namespace {

void stopCountingLoadTimeAllocations() {
    __lsan_disable();
}

// The program's own constructors run after those of every library it was linked with.
__attribute__((constructor(101))) void startCountingAllocations() {
    __lsan_enable();
}

// Functions in .preinit_array run before any shared library's constructor.
__attribute__((section(".preinit_array"),
               used)) void (*const StopAtLoad)() = &stopCountingLoadTimeAllocations;

} // namespace
