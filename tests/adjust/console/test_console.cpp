// The console list: stepping within limits and around, line texts and bars, the memory image,
// sends and the pending Enter.
#include <gtest/gtest.h>

#include <QListWidget>

#include "adjust/console/clsConsole.h"
#include "adjust/console/clsConsoleEvents.h"
#include "adjust/link/clsCmcEeprom.h"

namespace {

// An event class that notes what the console raises.
class NotedEvents : public clsConsoleEvents {
  public:
    // With a display event set on an item, this returned text becomes its list line.
    std::string ConsEv_Disp(clsConsole&, int index, int16_t evNo, int16_t val) override {
        return "line " + std::to_string(index) + " ev " + std::to_string(evNo) + " = " +
               std::to_string(val);
    }
    void ConsEv_SendE8(clsConsole&, int index, int16_t evNo, int16_t val) override {
        sends.push_back({index, evNo, val});
    }
    void ConsEv_Enter(clsConsole&, int index, int16_t evNo, int16_t val) override {
        enters.push_back({index, evNo, val});
    }
    // Records the pause the console asks for after a default send; it stays 0 when none is asked.
    void setWaitE8Required(uint32_t ms) override { wait = ms; }

    struct Raised {
        int index;
        int16_t evNo, val;
    };
    std::vector<Raised> sends, enters;
    uint32_t wait = 0;
};

class Console : public ::testing::Test {
  protected:
    Console() {
        console.setmyListBox(&list);
        console.setmyEventClass(&events);
        console.setmyEeprom(&image);
        // Each AddItem appends an item and a list line, so every test starts with six items
        // holding the defaults.
        for (int i = 0; i < 6; ++i) console.AddItem();
    }
    std::string line(int i) const { return list.item(i)->text().toStdString(); }

    QListWidget list;
    NotedEvents events;
    clsCmcEeprom image;
    clsConsole console;
};

}  // namespace

TEST_F(Console, NewItemsHaveTheDefaultsAndALineEach) {
    EXPECT_EQ(console.ListCount(), 6);
    EXPECT_EQ(list.count(), 6);
    EXPECT_EQ(console.Min(2), 0);
    EXPECT_EQ(console.Max(2), 255);
    EXPECT_EQ(console.WaitAfterE8(2), 200u);
    EXPECT_EQ(console.EeAdr(2), -1);
    EXPECT_EQ(console.E8Command(2), -1);
    EXPECT_FALSE(console.flgChanged(2));
    EXPECT_EQ(line(2), ":   0");
    console.Clear();
    EXPECT_EQ(console.ListCount(), 0);
    EXPECT_EQ(list.count(), 0);
}

TEST_F(Console, UpDownStaysWithinLimitsOrWraps) {
    struct Case {
        int16_t min, max;
        bool loop;
        int16_t value, step, expected;
    };
    // Without looping, a step stops at a limit (255 + 1 stays 255, 2 - 5 gives 0). With looping, a
    // value already at a limit goes around, so 255 + 1 gives 0 and 0 - 5 gives 255, while 3 - 5
    // stops at 0 and 2 + 5 in 0..2 gives 0.
    const Case cases[] = {
        {0, 255, false, 255, 1, 255},  {0, 255, true, 255, 1, 0},  {0, 255, true, 0, -5, 255},
        {0, 255, true, 3, -5, 0},      {0, 255, false, 10, 5, 15}, {0, 255, false, 2, -5, 0},
        {-10, 10, false, -8, -5, -10}, {0, 2, true, 2, 5, 0},      {0, 0, true, 0, 1, 0},
    };
    for (const Case& c : cases) {
        console.setMin(0, c.min);
        console.setMax(0, c.max);
        console.setLoopVal(0, c.loop);
        console.setValue(0, c.value);
        // The flag is cleared before each step so that the check below sees only what UpDown sets.
        console.setflgChanged(0, false);
        console.UpDown(0, c.step);
        EXPECT_EQ(console.Value(0), c.expected) << c.value << " step " << c.step;
        // Marked changed even when the value stayed.
        EXPECT_TRUE(console.flgChanged(0)) << c.value << " step " << c.step;
    }
}

TEST_F(Console, LimitsKeepTheirOrderAndClampTheValue) {
    console.setValue(1, 100);
    console.setMin(1, 50);
    console.setMax(1, 20);  // below Min: Min follows, the value is clamped
    EXPECT_EQ(console.Min(1), 20);
    EXPECT_EQ(console.Max(1), 20);
    EXPECT_EQ(console.Value(1), 20);
    console.setMin(1, 30);  // above Max: Max follows
    EXPECT_EQ(console.Max(1), 30);
    EXPECT_EQ(console.Value(1), 30);
    console.setMax(1, 40);
    // -7 is below Min 30, so the value is clamped to 30.
    console.setValue(1, -7);
    EXPECT_EQ(console.Value(1), 30);
}

TEST_F(Console, DefaultStringRightAlignsTheValueInFour) {
    console.setTitle(0, "       SQL");
    console.setValue(0, 7);
    EXPECT_EQ(console.DefaultString(0), "       SQL:   7");
    EXPECT_EQ(line(0), "       SQL:   7");
    // Min is lowered first so that -10 is accepted rather than clamped to 0.
    console.setMin(0, -100);
    console.setValue(0, -10);
    EXPECT_EQ(console.DefaultString(0), "       SQL: -10");
    // Max is raised so that 12345 is kept; its five characters then show as 2345.
    console.setMax(0, 20000);
    console.setValue(0, 12345);  // a longer number keeps its last four characters
    EXPECT_EQ(console.DefaultString(0), "       SQL:2345");
}

TEST_F(Console, BarRoundsHalvesToEven) {
    struct Case {
        int16_t min, max, value;
        int marks;
    };
    // Marks are 20 * (value - min) / (max - min), rounded with halves to even: 128 of 0..255 is
    // 10.04, giving 10, and 5 of 0..40 is 2.5, giving 2.
    const Case cases[] = {
        {0, 255, 128, 10},                                        // 10.04
        {0, 255, 0, 0},    {0, 255, 255, 20}, {0, 255, 134, 11},  // 10.51
        {0, 40, 1, 0},                                            // 0.5 to even
        {0, 40, 3, 2},                                            // 1.5
        {0, 40, 5, 2},                                            // 2.5
        {-20, 20, 1, 10},                                         // 10.5
        {5, 5, 5, 0},                                             // a range of one value: empty bar
    };
    console.setBarExist(3, true);
    for (const Case& c : cases) {
        console.setMin(3, c.min);
        console.setMax(3, c.max);
        // Min is set once more because a Max below the old Min pulls Min down, and this restores
        // the wanted Min.
        console.setMin(3, c.min);
        console.setValue(3, c.value);
        const std::string bar = " [" + std::string(static_cast<size_t>(c.marks), '#') +
                                std::string(static_cast<size_t>(20 - c.marks), '-') + "]";
        EXPECT_EQ(console.BarString(3), bar) << c.min << ".." << c.max << " " << c.value;
    }
    console.setTitle(3, "   BAL");
    // The value is still 5 from the last case, and a bar item's line is its default string
    // followed by the bar.
    EXPECT_EQ(line(3), "   BAL:   5 [--------------------]");
}

TEST_F(Console, DisplayEventGivesTheLine) {
    console.setEvent_Disp(4, 7);
    console.setValue(4, 12);
    // The display event's text replaces the default string as the line.
    EXPECT_EQ(line(4), "line 4 ev 7 = 12");
}

TEST_F(Console, ImageBytesInAndOut) {
    image.WriteByte(0x43, 0xF6);
    console.setEeAdr(0, 0x43);
    console.ReadFromEe(0);
    // F6h reads as 246 by default; with signed data it reads as -10, its two's complement value.
    EXPECT_EQ(console.Value(0), 246);
    // Min is lowered first so that -10 is not clamped to the default Min 0.
    console.setMin(0, -128);
    console.setEeDataSigned(0, true);
    console.ReadFromEe(0);
    EXPECT_EQ(console.Value(0), -10);
    EXPECT_TRUE(console.flgChanged(0));
    console.setValue(0, -3);
    // -3 goes back as its low byte, FDh.
    console.WriteToEe(0);
    EXPECT_EQ(image.ReadByte(0x43), 0xFD);
    // Without an address nothing is read or written.
    console.setValue(1, 9);
    console.ReadFromEe(1);
    console.WriteToEe(1);
    EXPECT_EQ(console.Value(1), 9);
}

TEST_F(Console, SendEventReplacesTheDefaultSendAndTheImageStillFollows) {
    console.setEeAdr(2, 0x80);
    console.setE8Command(2, 0x0B);
    console.setEvent_SendE8(2, 5);
    console.setValue(2, 0x5A);
    // With a send event set, SendE8 hands the value to the event instead of sending it, and still
    // writes it to the image at EeAdr.
    console.SendE8(2);
    ASSERT_EQ(events.sends.size(), 1u);
    EXPECT_EQ(events.sends[0].evNo, 5);
    EXPECT_EQ(events.sends[0].val, 0x5A);
    EXPECT_EQ(events.wait, 0u);  // no default send, no pause asked
    EXPECT_EQ(image.ReadByte(0x80), 0x5A);
}

TEST_F(Console, OnlyTheLastEnterStaysPending) {
    console.setEvent_Enter(3, 1);
    console.setEvent_Enter(5, 2);
    console.EnterPushed(3);
    console.EnterPushed(5);
    EXPECT_FALSE(console.flgEnterOn(3));
    EXPECT_TRUE(console.flgEnterOn(5));
    // EnterExec raises the line's Enter event with its event number and value.
    console.EnterExec(5);
    ASSERT_EQ(events.enters.size(), 1u);
    EXPECT_EQ(events.enters[0].index, 5);
    EXPECT_EQ(events.enters[0].evNo, 2);
    // A line without an Enter event raises nothing.
    console.EnterExec(0);
    EXPECT_EQ(events.enters.size(), 1u);
}
