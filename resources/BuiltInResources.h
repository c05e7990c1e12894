#pragma once
// The pictures built into the program, under ":/vistrel/": the about window's two pictures and
// the window icon.

namespace BuiltInResources {

// Registers them; safe to call more than once. Resources compiled into a static library are
// registered only when a program asks for them.
void load();

} // namespace BuiltInResources
