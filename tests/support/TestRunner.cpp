#include "TestRunner.h"

#include <gst/gst.h>

#include <QApplication>
#include <QStandardPaths>
#include <QTest>

#include <cstdio>
#include <map>
#include <string>

namespace {

std::map<std::string, TestRunner::Factory>& registry() {
    static std::map<std::string, TestRunner::Factory> classes;
    return classes;
}

} // namespace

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
    const std::unique_ptr<QObject> test = found->second();
    // The class sees its name as the program's, and the options after it.
    return QTest::qExec(test.get(), argc - 1, argv + 1);
}

int main(int argc, char** argv) {
    return TestRunner::run(argc, argv);
}
