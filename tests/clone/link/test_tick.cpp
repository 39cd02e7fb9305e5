#include <gtest/gtest.h>

#include "clone/link/cmcTick.h"

namespace {

uint32_t g_now = 0;
uint32_t FakeClock() {
    return g_now;
}

// Ticks in these tests read a counter that the test sets by hand.
class Tick : public ::testing::Test {
  protected:
    void SetUp() override { cmcTick::SetClock(&FakeClock); }
    void TearDown() override { cmcTick::SetClock(nullptr); }
};

}  // namespace

TEST_F(Tick, CountsDownAndStopsAfterExpiry) {
    struct Case {
        uint32_t start;
        uint32_t duration;
        uint32_t readAt;
        uint32_t remaining;
    };
    const Case cases[] = {
        {1000, 100, 1000, 100},
        {1000, 100, 1001, 99},
        {1000, 100, 1099, 1},
        {1000, 100, 1100, 0},
        {1000, 100, 5000, 0},
        {1000, 0, 1000, 0},
        {0xFFFFFFFEu, 100, 0x00000001u, 97},  // 2 ms before the wrap, read 1 ms after it
        {0xFFFFFFF0u, 100, 0x00000053u, 1},
        {0xFFFFFFF0u, 100, 0x00000054u, 0},
    };
    for (const Case& c : cases) {
        g_now = c.start;
        cmcTick t;
        t.Start(c.duration);
        g_now = c.readAt;
        EXPECT_EQ(t.Remaining(), c.remaining) << c.start << "+" << c.duration << " at " << c.readAt;
        EXPECT_EQ(t.Running(), c.remaining != 0);
        // Once expired it stays at 0, even if the counter came back into the window.
        g_now = c.start;
        if (c.remaining == 0) {
            EXPECT_EQ(t.Remaining(), 0u);
        }
    }
}

TEST_F(Tick, NotStartedIsExpired) {
    cmcTick t;
    EXPECT_FALSE(t.Running());
    EXPECT_EQ(t.Remaining(), 0u);
}

TEST(TickOnUptime, DefaultClockIsTheUptime) {
    cmcTick t;
    t.Start(60000);
    const uint32_t left = t.Remaining();
    EXPECT_GT(left, 0u);
    EXPECT_LE(left, 60000u);
}
