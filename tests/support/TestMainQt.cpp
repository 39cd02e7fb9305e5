// Test program entry for tests that need Qt: as TestMain, plus a QApplication on the offscreen
// platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "TestSupport.h"

int main(int argc, char** argv) {
    static testsupport::TempDir home;
    const std::string config = home.file("config");
    const std::string runtime = home.file("runtime");
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("HOME", home.path().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    unsetenv("Q58_MESSAGE_LOG");
    unsetenv("Q58_MESSAGE_ANSWERS");
    std::system(("mkdir -p '" + config + "' '" + runtime + "' && chmod 700 '" + runtime + "'").c_str());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
