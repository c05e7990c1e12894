#pragma once

// The program's standard input, output and error output.
namespace StandardStreams {

// Opens /dev/null in place of each of them that the program was started without. The system
// hands out the lowest free descriptor number, so a closed stream's number would otherwise go
// to the first file or connection opened next (the X server's connection, a GStreamer socket),
// and every warning written to the error output would go into it.
void keepClosedOnesEmpty();

} // namespace StandardStreams
