// Test program entry: every test program runs with its own settings and runtime folders, so no
// test touches the real user's settings, and without message boxes on screen.
#include <gtest/gtest.h>

#include "TestSupport.h"

int main(int argc, char** argv) {
    testsupport::prepareTestEnvironment();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
