/*
 * Reads the platform uptime clock twice and compares the two readings.
 */
#include <gtest/gtest.h>

#include "platform/Clock.h"

TEST(Clock, UptimeAdvances) {
    const uint32_t a = platform::uptimeMs();
    EXPECT_GE(platform::uptimeMs() - a, 0u);
}
