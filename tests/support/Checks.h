#pragma once
#include <QTest>

// Ends the test function when a check inside a helper's lambda has failed: such a check only
// leaves the lambda, and the test would go on from a state it did not expect.
#define RETURN_IF_FAILED()                                                                         \
    do {                                                                                           \
        if (QTest::currentTestFailed()) {                                                          \
            return;                                                                                \
        }                                                                                          \
    } while (false)
