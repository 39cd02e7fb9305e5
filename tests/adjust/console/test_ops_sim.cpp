// The RX-Q58LM model operations against the virtual radio: connect and fill the console, the
// channel item, the linked sends of MOD N and BAL, the Enter procedures, the read-outs and the
// parameter display. The order of the commands is checked on the simulator's frame log.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <fstream>
#include <sstream>

#include "adjust/console/clsIndOp_RigQ58LM.h"
#include "adjust/console/frmChangeLog.h"
#include "adjust/link/Common.h"
#include "tests/adjust/AdjustTestSupport.h"
#include "tests/support/RadioSim.h"

using namespace adjusttest;
using namespace std::chrono_literals;
using Ops = clsIndOp_RigQ58LM;

namespace {

// One adjust command the computer sent, from the frame log.
struct Cmd {
    long long ms;
    int code, value;
    bool operator==(const Cmd& o) const { return code == o.code && value == o.value; }
};

std::ostream& operator<<(std::ostream& os, const Cmd& c) {
    return os << std::hex << c.code << ":" << std::dec << c.value;
}

std::vector<Cmd> adjustCommands(const testsupport::RadioSim& sim) {
    std::vector<Cmd> out;
    std::istringstream in(sim.trace());
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        long long ms = 0;
        std::string direction, baud, byte;
        f >> ms >> direction >> baud;
        Bytes b;
        while (f >> byte && byte.size() == 2) b.push_back(uint8_t(std::stoi(byte, nullptr, 16)));
        // FE FE EE EF E8 M M S S code digit digit FD
        if (direction != "pc>radio" || b.size() != 13 || b[4] != 0xE8) continue;
        const auto v = Common::AsciiHexToInt({b[10], b[11]});
        out.push_back({ms, b[9], v ? int(*v) : -1});
    }
    return out;
}

std::vector<Cmd> cmds(std::initializer_list<std::pair<int, int>> list) {
    std::vector<Cmd> out;
    for (const auto& [code, value] : list) out.push_back({0, code, value});
    return out;
}

class OpsSim : public ::testing::Test {
  protected:
    // The radio holds three conventional channels unless the options say otherwise (the
    // expectations below describe them).
    void start(std::vector<std::string> options = {}) {
        const bool memoryGiven = std::find_if(options.begin(), options.end(), [](const auto& o) {
                                     return o == "--channels" || o == "--image";
                                 }) != options.end();
        if (!memoryGiven) options.insert(options.begin(), {"--channels", "3"});
        ASSERT_TRUE(sim.start(options)) << sim.startError();
        fx = std::make_unique<AdjustFixture>(sim.linkPath(), [this](AdjustProgram& p) {
            auto o = std::make_unique<Ops>(p.main(), p.com(), p.seq(), p.radio());
            m_ops = o.get();
            return std::unique_ptr<clsIndOpBase>(std::move(o));
        });
    }
    Ops& ops() { return *m_ops; }
    clsConsole& console() { return m_ops->console(); }
    frmMain& form() { return fx->prog().main(); }
    const clsCmcEeprom& image() { return fx->prog().radio().eepImage(); }

    // Editing, nothing left to send, no procedure and no Enter pending.
    bool settled() {
        if (!ops().RigQ58LMProp_EditEnabled() || fx->prog().seq().OpRunning()) return false;
        if (ops().procedure() != Ops::Proc::None) return false;
        for (int i = 0; i < console().ListCount(); ++i)
            if (console().flgChanged(i) || console().flgEnterOn(i)) return false;
        return true;
    }
    bool waitSettled(std::chrono::milliseconds bound = 30s) {
        return waitFor([&] { return settled(); }, bound);
    }
    void connect() {
        form().cmd00[0]->click();
        ASSERT_TRUE(waitSettled(60s));
        ASSERT_TRUE(fx->boxes().empty()) << fx->boxes()[0].text;
    }
    void key(int row, int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        form().lboConsole->setCurrentRow(row);
        QTest::keyClick(form().lboConsole, Qt::Key(k), mods);
    }
    std::string line(int row) { return form().lboConsole->item(row)->text().toStdString(); }
    std::string readOut(int list, int row) {
        return form().lbo01[size_t(list)]->item(row)->text().toStdString();
    }
    // Commands sent after the first n.
    std::vector<Cmd> commandsSince(size_t n) {
        const auto all = adjustCommands(sim);
        return n < all.size() ? std::vector<Cmd>(all.begin() + long(n), all.end())
                              : std::vector<Cmd>{};
    }

    // The change logs go to a folder of the test's own.
    testsupport::TempDir data;
    testsupport::ScopedEnv xdg{"XDG_DATA_HOME", data.path()};
    testsupport::RadioSim sim;
    std::unique_ptr<AdjustFixture> fx;

  private:
    Ops* m_ops = nullptr;
};

}  // namespace

TEST_F(OpsSim, ConnectReadsTheMemoryAndFillsTheConsole) {
    start();
    connect();
    const std::pair<int, int> values[] = {
        {Ops::kItemCh, 0},      {Ops::kItemPowHi, 192}, {Ops::kItemPowLow, 80},
        {Ops::kItemBal, 128},   {Ops::kItemModN, 96},   {Ops::kItemModRatio, 75},
        {Ops::kItemTone, 96},   {Ops::kItemSql, 80},    {Ops::kItemRef, 128},
        {Ops::kItemBpfT1, 48},  {Ops::kItemBpfT2, 56},  {Ops::kItemRxLva, 128},
        {Ops::kItemTxLva, 128}, {Ops::kItemLvRx, 120},  {Ops::kItemLvTx, 130},
    };
    for (const auto& [item, value] : values) EXPECT_EQ(console().Value(item), value) << item;
    EXPECT_EQ(ops().channelList(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(console().Max(Ops::kItemCh), 2);
    EXPECT_EQ(line(0),
              "    CH No.: 01 RX = 450.100000, TX =   <-        RF Power: High  Mode: Wide");
    EXPECT_EQ(line(7), "       SQL:  80 [######--------------]");
    EXPECT_EQ(line(9), "   BPF ALL:   0: [Enter] to Sweep");
    EXPECT_EQ(line(12), "    RX LVA: 128 [##########----------] [Enter] to Sweep");
    EXPECT_EQ(line(14), "LV(RX LVA) [2.35V]");
    EXPECT_EQ(line(16), "      RSSI: [Enter] to Start");
    EXPECT_EQ(readOut(0, 1), "191:BFh:VIN  :  7.49V");
    EXPECT_EQ(readOut(0, 2), "173:ADh:TEMPS: 24.81'C");
    EXPECT_EQ(readOut(0, 3), "120:78h:LVIN :2.35V");
    EXPECT_EQ(readOut(0, 5), "");
    EXPECT_EQ(readOut(1, 1), "----");  // the D/A lines wait for a reload
    // Read-outs, adjust mode, then every item once, with BAL and MOD N linked.
    EXPECT_EQ(adjustCommands(sim),
              cmds({{0x03, 0},   {0x03, 3},   {0x03, 5},  {0x03, 4},   {0x03, 0},   {0x02, 1},
                    {0x00, 1},   {0x09, 192}, {0x0B, 80}, {0x10, 128}, {0x11, 128}, {0x10, 128},
                    {0x0D, 96},  {0x0E, 104}, {0x0D, 96}, {0x0C, 113}, {0x0F, 96},  {0x08, 80},
                    {0x05, 128}, {0x13, 48},  {0x14, 56}, {0x06, 128}, {0x07, 128}}));
    // The console replaces the title; Reload and Disp para are offered.
    EXPECT_EQ(form().lblProgress->text(), QString(32, 'o'));
    EXPECT_TRUE(form().fra01[0]->isHidden());
    EXPECT_FALSE(form().fra01[1]->isHidden());
    EXPECT_TRUE(form().fra01[3]->isHidden());
    EXPECT_TRUE(form().cmd00[1]->isEnabled());
    EXPECT_TRUE(form().cmd00[2]->isEnabled());
}

TEST_F(OpsSim, ChannelItemStepsAroundThreeChannels) {
    start();
    connect();
    const size_t before = adjustCommands(sim).size();
    for (int expected : {1, 2, 0}) {
        key(0, Qt::Key_Right);
        ASSERT_TRUE(waitSettled());
        EXPECT_EQ(console().Value(Ops::kItemCh), expected);
    }
    EXPECT_EQ(commandsSince(before), cmds({{0x00, 2}, {0x00, 3}, {0x00, 1}}));
    key(0, Qt::Key_Right);
    ASSERT_TRUE(waitSettled());
    EXPECT_EQ(line(0),
              "    CH No.: 02 RX = 451.500000, TX = 456.500000  RF Power: Low1  Mode: Narrow");
    // Shift steps by five, and the value goes out with its own command.
    key(1, Qt::Key_Right, Qt::ShiftModifier);
    key(1, Qt::Key_Left);
    ASSERT_TRUE(waitSettled());
    EXPECT_EQ(console().Value(Ops::kItemPowHi), 196);
    EXPECT_EQ(adjustCommands(sim).back(), (Cmd{0, 0x09, 196}));
    EXPECT_EQ(image().ReadByte(0x82), 196);
}

TEST_F(OpsSim, ModNChangeSendsTheLinkedCommandsInOrder) {
    start();
    connect();
    const size_t before = adjustCommands(sim).size();
    key(Ops::kItemModN, Qt::Key_Right);
    // The last of the four follows a pause in which nothing else is pending: wait for it too.
    ASSERT_TRUE(waitFor([&] { return commandsSince(before).size() >= 4 && settled(); }, 30s));
    // 0Dh, the middle setting at the stored ratio 69, 0Dh again, then the wide one at 75.
    const auto sent = commandsSince(before);
    ASSERT_EQ(sent, cmds({{0x0D, 97}, {0x0E, 105}, {0x0D, 97}, {0x0C, 114}}));
    EXPECT_EQ(image().ReadByte(0x49), 97);
    EXPECT_EQ(image().ReadByte(0x50), 105);
    EXPECT_EQ(image().ReadByte(0x42), 114);
    // Only the 0Dh commands are followed by the item's pause.
    EXPECT_GE(sent[1].ms - sent[0].ms, 190);
    EXPECT_GE(sent[3].ms - sent[2].ms, 190);
    // A change of the ratio alone sends only the wide setting.
    key(Ops::kItemModRatio, Qt::Key_Left);
    ASSERT_TRUE(waitSettled());
    EXPECT_EQ(commandsSince(before + 4), cmds({{0x0C, 112}}));
}

TEST_F(OpsSim, ModNWithTheMiddleBandwidthEndsWithTheMiddleSetting) {
    // The default memory with the middle bandwidth bit (155h bit 7) set.
    {
        testsupport::RadioSim plain;
        ASSERT_TRUE(plain.start({"--channels", "3"})) << plain.startError();
        ASSERT_TRUE(plain.stop());
        std::ifstream in(plain.savePath(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::string file = text.str();
        const size_t at = file.find("\n015010");
        ASSERT_NE(at, std::string::npos);
        file[at + 7 + 2 * 5] = '8';  // high digit of byte 155h
        testsupport::writeFile(sim.file("mid.cld"), file);
    }
    start({"--image", sim.file("mid.cld")});
    connect();
    EXPECT_TRUE(ops().eep().RigQ58LMEep_GetMid());
    EXPECT_EQ(console().Value(Ops::kItemModRatio), 69);  // 104 * 64 / 96
    const size_t before = adjustCommands(sim).size();
    key(Ops::kItemModN, Qt::Key_Right);
    ASSERT_TRUE(waitSettled());
    EXPECT_EQ(commandsSince(before), cmds({{0x0D, 97}, {0x0E, 105}, {0x0D, 97}, {0x0E, 105}}));
    EXPECT_EQ(image().ReadByte(0x50), 105);
    EXPECT_EQ(image().ReadByte(0x42), 0x70);  // the wide setting stays
}

TEST_F(OpsSim, BalChangeSendsWideNarrowWideAndUpdatesBothBytes) {
    start();
    connect();
    const size_t before = adjustCommands(sim).size();
    key(Ops::kItemBal, Qt::Key_Left);
    ASSERT_TRUE(waitSettled());
    EXPECT_EQ(commandsSince(before), cmds({{0x10, 127}, {0x11, 127}, {0x10, 127}}));
    EXPECT_EQ(image().ReadByte(0x43), 127);
    EXPECT_EQ(image().ReadByte(0x4A), 127);
}

TEST_F(OpsSim, FilterSweepEndsAtTheMidpointOfTheBestReadings) {
    start();
    connect();
    key(Ops::kItemBpfAll, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return ops().procedure() != Ops::Proc::None; }, 5s));
    EXPECT_EQ(line(9), "   BPF ALL:   0: Sweeping");
    ASSERT_TRUE(waitSettled(120s));
    // The radio peaks at T1 41 and, with T1 there, T2 49 (channel 1, 450.1 MHz).
    EXPECT_EQ(console().Value(Ops::kItemBpfT1), 41);
    EXPECT_EQ(console().Value(Ops::kItemBpfT2), 49);
    EXPECT_EQ(image().ReadByte(0x34), 41);
    EXPECT_EQ(image().ReadByte(0x35), 49);
    EXPECT_EQ(line(9), "   BPF ALL:   0: [Enter] to Sweep");
    EXPECT_EQ(adjustCommands(sim).back(), (Cmd{0, 0x14, 49}));
}

TEST_F(OpsSim, LevelAdjustmentBisectsToTheTargetOrReportsFailure) {
    start();
    connect();
    key(Ops::kItemRxLva, Qt::Key_Return);
    ASSERT_TRUE(waitSettled(60s));
    // The radio's level voltage: 25 + 190 * setting / 255 for RX, 215 - that for TX.
    const int rx = console().Value(Ops::kItemRxLva);
    EXPECT_LE(std::abs(25 + rx * 190 / 255 - 120), 2) << rx;
    EXPECT_EQ(line(12).find("(Auto Adjust Failed)"), std::string::npos);
    key(Ops::kItemTxLva, Qt::Key_Return);
    ASSERT_TRUE(waitSettled(60s));
    const int tx = console().Value(Ops::kItemTxLva);
    EXPECT_LE(std::abs(215 - tx * 190 / 255 - 130), 2) << tx;

    // A target the setting cannot reach: the value goes back and the line says so.
    console().setValue(Ops::kItemLvRx, 250);
    ASSERT_TRUE(waitSettled());
    key(Ops::kItemRxLva, Qt::Key_Return);
    ASSERT_TRUE(waitSettled(60s));
    EXPECT_EQ(console().Value(Ops::kItemRxLva), rx);
    EXPECT_EQ(adjustCommands(sim).back(), (Cmd{0, 0x06, rx}));
    const std::string failed = line(12);
    EXPECT_EQ(failed.substr(failed.size() - 38), " [Enter] to Sweep (Auto Adjust Failed)");
}

TEST_F(OpsSim, RssiAndCalStoreOnConfirmation) {
    start();
    connect();
    const size_t before = adjustCommands(sim).size();
    key(Ops::kItemRssi, Qt::Key_Return);
    // The signal detector is read while the phase lasts.
    const auto sdReads = [&] {
        int n = 0;
        for (const Cmd& c : commandsSince(before)) n += c == Cmd{0, 0x03, 4};
        return n;
    };
    ASSERT_TRUE(waitFor([&] { return sdReads() >= 2; }, 10s));
    EXPECT_EQ(line(16), "      RSSI: L2 Level (+23dBu) ");
    // SD with T1 48 and T2 56: 30 + 190 * peak(7) * peak(7) = 164.
    EXPECT_EQ(readOut(0, 4), "164:A4h:SD   :  3.22V");
    key(Ops::kItemRssi, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return ops().procedure() == Ops::Proc::RssiL0; }, 10s));
    EXPECT_EQ(line(16), "      RSSI: L0 Level (-7dBu) ");
    key(Ops::kItemRssi, Qt::Key_Return);
    ASSERT_TRUE(waitSettled());
    EXPECT_EQ(line(16), "      RSSI: [Enter] to Start");
    std::vector<Cmd> stored;
    for (const Cmd& c : commandsSince(before))
        if (c.code != 0x03) stored.push_back(c);
    EXPECT_EQ(stored, cmds({{0x16, 164}, {0x15, 164}}));
    EXPECT_EQ(image().ReadByte(0x84), 164);
    EXPECT_EQ(image().ReadByte(0x83), 164);
    // Both stored values are in the change log, with the values the memory held before.
    const auto& log = ops().changeLog().Session();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].item, "RSSI L2");
    EXPECT_EQ(log[0].oldValue, 0xA0);
    EXPECT_EQ(log[0].newValue, 164);
    EXPECT_EQ(log[1].item, "RSSI L0");
    EXPECT_EQ(log[1].oldValue, 0x40);
    EXPECT_EQ(log[1].newValue, 164);

    const size_t beforeCal = adjustCommands(sim).size();
    key(Ops::kItemCal, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return ops().procedure() == Ops::Proc::CalWide; }, 10s));
    EXPECT_EQ(line(17), "       CAL: Wide ");
    key(Ops::kItemCal, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return ops().procedure() == Ops::Proc::CalNarrow; }, 10s));
    EXPECT_EQ(line(17), "       CAL: Narrow ");
    key(Ops::kItemCal, Qt::Key_Return);
    ASSERT_TRUE(waitSettled());
    EXPECT_EQ(line(17), "       CAL: [Enter] to Start");
    EXPECT_EQ(commandsSince(beforeCal), cmds({{0x02, 0x40}, {0x02, 0x80}}));
}

TEST_F(OpsSim, ReloadAndParameterDisplay) {
    start();
    // Before connecting, Reload and Disp para do nothing.
    ops().RigOpFunc_ClickCmd00(1);
    ops().RigOpFunc_ClickCmd00(2);
    runEventsFor(300ms);
    EXPECT_EQ(ops().workState(), 0);
    EXPECT_TRUE(adjustCommands(sim).empty());
    EXPECT_TRUE(sim.trace().empty());
    EXPECT_EQ(readOut(1, 1), "----");
    EXPECT_FALSE(form().cmd00[1]->isEnabled());

    connect();
    form().cmd00[1]->click();
    ASSERT_TRUE(waitFor([&] { return readOut(1, 9) != "----"; }, 20s));
    EXPECT_EQ(readOut(1, 1), " 48:30h:BPF T1 :0.94V");
    EXPECT_EQ(readOut(1, 4), "128:80h:RX LVA :2.51V");
    EXPECT_EQ(readOut(1, 6), "128:80h:MOD BAL:50.20%");
    EXPECT_EQ(readOut(1, 9), " 80:50h:SQL Lev:1.57V");

    form().cmd00[2]->click();
    ASSERT_TRUE(waitFor([&] { return ops().RigQ58LMProp_DispPara(); }, 10s));
    runEventsFor(100ms);
    std::string listing = ops().eep().RigQ58LMEep_DispPara();
    std::erase(listing, '\r');
    EXPECT_EQ(form().txtDispPara->toPlainText().toStdString(), listing);
    EXPECT_NE(listing.find("                 MOD W Level:  113\n"), std::string::npos);
    EXPECT_FALSE(form().fra01[3]->isHidden());
    EXPECT_TRUE(form().fra01[1]->isHidden());
    EXPECT_FALSE(form().cmd00[0]->isEnabled());
    EXPECT_TRUE(form().cmd00[2]->isDefault());
    form().cmd00[2]->click();
    ASSERT_TRUE(waitFor([&] { return ops().RigQ58LMProp_EditEnabled(); }, 10s));
    runEventsFor(100ms);
    EXPECT_FALSE(form().fra01[1]->isHidden());
    EXPECT_TRUE(form().fra01[3]->isHidden());
}

TEST_F(OpsSim, EmptyChannelListSelectsNothing) {
    start({"--channels", "0"});
    connect();
    EXPECT_TRUE(ops().channelList().empty());
    EXPECT_EQ(console().Max(Ops::kItemCh), 0);
    EXPECT_EQ(line(0), "    CH No.: -- (no channel)");
    key(0, Qt::Key_Right);
    ASSERT_TRUE(waitSettled());
    EXPECT_EQ(console().Value(Ops::kItemCh), 0);
    for (const Cmd& c : adjustCommands(sim)) EXPECT_NE(c.code, 0x00);
}

TEST_F(OpsSim, ALinkErrorShowsOneMessageAndStartsOver) {
    start();
    connect();
    key(Ops::kItemPowHi, Qt::Key_Right);
    ASSERT_TRUE(sim.stop());  // the radio goes away
    form().cmd00[1]->click();
    ASSERT_TRUE(waitFor([&] { return !fx->boxes().empty(); }, 20s));
    runEventsFor(300ms);
    ASSERT_EQ(fx->boxes().size(), 1u);
    EXPECT_EQ(fx->boxes()[0].caption, "PG-Q58LM ADJ Rev.1.0");
    EXPECT_EQ(ops().workState(), 0);
    EXPECT_EQ(console().ListCount(), Ops::kItemCount);
    EXPECT_EQ(console().Value(Ops::kItemPowHi), 0);
    EXPECT_FALSE(form().cmd00[1]->isEnabled());
    EXPECT_TRUE(form().cmd00[0]->isEnabled());
    EXPECT_FALSE(form().fra01[0]->isHidden());
    EXPECT_EQ(readOut(0, 1), "----");
}

TEST_F(OpsSim, ConsoleShowsWholeLinesOnly) {
    start();
    fx->prog().show();
    QListWidget* list = form().lboConsole;
    for (int height : {440, 457, 503, 567}) {
        form().resize(form().width(), height);
        QApplication::processEvents();
        const int inner = list->height() - 2 * list->frameWidth();
        EXPECT_EQ(inner % list->sizeHintForRow(0), 0) << height;
        EXPECT_LE(list->geometry().bottom(), form().fra01[1]->height()) << height;
    }
}

TEST_F(OpsSim, TheDefaultWindowShowsEveryConsoleLineAndWholeParameterLines) {
    start();
    // A console font whose lines are taller than the usual: the window grows to match.
    QFont font = form().lboConsole->font();
    font.setPointSize(font.pointSize() + 2);
    form().lboConsole->setFont(font);
    fx->prog().show();
    connect();
    QListWidget* list = form().lboConsole;
    ASSERT_EQ(list->count(), Ops::kItemCount);
    for (int row = 0; row < list->count(); ++row) {
        const QRect r = list->visualItemRect(list->item(row));
        EXPECT_TRUE(r.top() >= 0 && r.bottom() < list->viewport()->height())
            << "line " << row << " needs scrolling";
    }

    form().cmd00[2]->click();
    ASSERT_TRUE(waitFor([&] { return ops().RigQ58LMProp_DispPara(); }, 10s));
    runEventsFor(100ms);
    QPlainTextEdit* text = form().txtDispPara;
    const QFontMetrics fm(text->font());
    const int room = text->viewport()->width() - 2 * int(text->document()->documentMargin());
    for (const QString& l : text->toPlainText().split('\n')) {
        EXPECT_LE(fm.horizontalAdvance(l), room) << l.toStdString();
    }
    EXPECT_NE(text->toPlainText().indexOf("Base Frequency:  450.000MHz"), -1);
}

// The change log: a table of changes, each logged with the value before and after; the revert
// sends exactly the changed items back, and a new read finds the values read before.
TEST_F(OpsSim, ChangesAreLoggedAndRevertSendsExactlyThoseItemsBack) {
    start({"--esn", "00ABCDEF"});
    connect();
    EXPECT_TRUE(ops().changeLog().Session().empty());  // the first sends repeat what was read
    struct Change {
        int item;
        int key;  // one step
        const char* title;
        int before, after;
    };
    const Change changes[] = {
        {Ops::kItemPowHi, Qt::Key_Right, "Power(Hi)", 192, 193},
        {Ops::kItemSql, Qt::Key_Left, "SQL", 80, 79},
        {Ops::kItemBal, Qt::Key_Right, "BAL", 128, 129},
        {Ops::kItemBpfT1, Qt::Key_Right, "BPF T1", 48, 49},
        {Ops::kItemSql, Qt::Key_Left, "SQL", 79, 78},  // a second change of the same item
    };
    for (const Change& c : changes) {
        key(c.item, c.key);
        ASSERT_TRUE(waitSettled());
    }
    const auto& session = ops().changeLog().Session();
    ASSERT_EQ(session.size(), std::size(changes));
    for (size_t i = 0; i < session.size(); ++i) {
        EXPECT_EQ(session[i].item, changes[i].title);
        EXPECT_EQ(session[i].oldValue, changes[i].before) << changes[i].title;
        EXPECT_EQ(session[i].newValue, changes[i].after) << changes[i].title;
        EXPECT_EQ(session[i].esn, "00ABCDEF");
    }
    // The file holds the same lines.
    const std::string path = data.path() + "/Vexa/PGQ58LMADJ/changes-00ABCDEF.log";
    EXPECT_EQ(ops().changeLog().FilePath(), path);
    const std::string file = testsupport::readFile(path);
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), long(std::size(changes)));
    EXPECT_NE(file.find("\t00ABCDEF\tPower(Hi)\t192\t193\n"), std::string::npos) << file;
    EXPECT_NE(file.find("\t00ABCDEF\tSQL\t79\t78\n"), std::string::npos) << file;
    EXPECT_EQ(ops().RigOpFunc_ChangedItems(), 4);

    // The window, the confirmation and the revert.
    form().mnuOptionChangeLog->trigger();
    frmChangeLog* window = ops().changeLogWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->table->rowCount(), 5);
    EXPECT_EQ(window->table->item(1, 2)->text(), "SQL");
    const size_t before = adjustCommands(sim).size();
    {
        testsupport::ScopedEnv cancel("Q58_MESSAGE_ANSWERS", "cancel");
        window->cmdRevert->click();
    }
    runEventsFor(300ms);
    EXPECT_EQ(commandsSince(before).size(), 0u);
    window->cmdRevert->click();
    // The last command follows a pause in which nothing else is pending: wait for it too.
    ASSERT_TRUE(waitFor(
        [&] {
            return settled() && ops().RigOpFunc_ChangedItems() == 0 &&
                   commandsSince(before).size() >= 6;
        },
        30s));
    EXPECT_EQ(commandsSince(before),
              cmds({{0x09, 192}, {0x10, 128}, {0x11, 128}, {0x10, 128}, {0x08, 80}, {0x13, 48}}));
    const auto boxes = fx->boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].text.find("Send the 4 changed item(s) back"), std::string::npos);
    EXPECT_EQ(boxes[0].answer, "cancel");
    EXPECT_EQ(window->table->rowCount(), 9);
    EXPECT_FALSE(window->cmdRevert->isEnabled());
    if (const char* shot = std::getenv("Q58_CHANGELOG_SHOT")) window->grab().save(shot);

    // A new read finds the transceiver as it was read at first.
    form().cmd00[0]->click();
    ASSERT_TRUE(waitFor([&] { return !ops().RigQ58LMProp_EditEnabled(); }, 10s));
    ASSERT_TRUE(waitSettled(60s));
    for (const Change& c : changes) {
        if (c.before != 79) EXPECT_EQ(console().Value(c.item), c.before) << c.title;
    }
    EXPECT_EQ(console().Value(Ops::kItemSql), 80);
}
