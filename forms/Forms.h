#pragma once
// The program's two windows, made as its start-up makes them.

class TApplication;

namespace Forms {

// Names the application "Vistrel" and creates the main window Form1, which becomes the main
// window, then the hidden about window Form2. The program's start-up, the tests and the
// benchmarks all start this way. Throws what a window's construction throws.
void create(TApplication& application);

} // namespace Forms
