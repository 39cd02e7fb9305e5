// Test program entry: every test program runs with its own settings and runtime folders, so no
// test touches the real user's settings, and without message boxes on screen.
#include <gtest/gtest.h>

#include <cstdlib>

#include "TestSupport.h"

int main(int argc, char** argv) {
    static testsupport::TempDir home;
    const std::string config = home.file("config");
    const std::string runtime = home.file("runtime");
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("HOME", home.path().c_str(), 1);
    unsetenv("Q58_MESSAGE_LOG");
    unsetenv("Q58_MESSAGE_ANSWERS");
    std::system(("mkdir -p '" + config + "' '" + runtime + "' && chmod 700 '" + runtime + "'").c_str());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
