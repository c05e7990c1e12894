#pragma once
// The whole suite is one program: each test class registers itself under the name that CTest
// runs it by, `vistrel_tests <name> [Qt Test options]`, and every run is a process of its own,
// as it would be with a program per class.

#include <QObject>

#include <functional>
#include <memory>

class TestRunner {
public:
    using Factory = std::function<std::unique_ptr<QObject>()>;

    // Registers a test class; returns true, to initialise a static with.
    static bool add(const char* name, Factory factory);
    // Registers what releases a resource the class's tests share for the whole run (a capture
    // backend, say): it runs after the class, before GStreamer ends, the last registered first.
    static void atEnd(std::function<void()> release);
    // The program's main: runs the class that argv[1] names with the rest of the arguments, after
    // GStreamer and the application are set up as the program sets them up. Under GStreamer's
    // leaks tracer (GST_TRACERS=leaks) it then ends GStreamer, and a GStreamer object still
    // alive fails the run.
    static int run(int argc, char** argv);
};

// Registers test class `Class` under `name`; used once, after the class, in its file.
#define VISTREL_TEST_CLASS(Class, name)                                                            \
    static const bool Class##Registered =                                                          \
        TestRunner::add(name, [] { return std::unique_ptr<QObject>(new Class); })
