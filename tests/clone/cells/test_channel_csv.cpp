// Conventional channels to comma-separated text and back, through the editor's own steps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../model/ModelFixtures.h"
#include "CellsTestSupport.h"
#include "clone/cells/indCellCall.h"
#include "clone/cells/indChannelCsv.h"
#include "clone/image/cmcEeprom.h"
#include "clone/model/indChRecord.h"
#include "clone/model/indDocument.h"
#include "clone/model/indWorkArea.h"

namespace {

using F = indField;
// Every record load and clear in this file goes through this one context, so Make, the fixture's
// Load and the imported records are all read and written at the same layout.
constexpr indRecordContext kConv{2, 2, 0};

// One test channel, holding exactly the values Make writes into the record fields, so the expected
// bytes come from the editor's record code and not from the CSV parser under test.
struct Channel {
    const char* name;
    uint32_t rx, tx;
    uint32_t toneR, toneT;  // record form: 0x4000 | tone number, 0x8000 | (0x1000) | code
    bool narrow, skip;
};

// A conventional channel made as the editor makes one, with its fields set directly.
void Make(cmcEeprom& image, const Channel& c) {
    // An ASSERT failing here returns from Make only; the test body goes on, but the failure is
    // already recorded.
    const int index = wa::AddChannel(image, 2);
    ASSERT_GE(index, 0);
    // Clearing before loading means any field Make does not set starts from the cleared state, so
    // the whole-record comparison in the round-trip test checks only what the row carries.
    ClearEntry(image, kKindChannel1, index, kConv);
    indChRecord r;
    ASSERT_TRUE(r.Load(image, kKindChannel1, index, kConv));
    std::string name = c.name;
    // Names are padded with spaces to eight characters, which is how the records hold them; Load
    // in the replace test gives back "NEW     " in the same form.
    name.resize(8, ' ');
    r.SetText(F::Name, name);
    r.Set(F::FreqR, c.rx);
    r.Set(F::FreqT, c.tx);
    r.Set(F::ToneR, c.toneR);
    r.Set(F::ToneT, c.toneT);
    r.Set(F::Nar, c.narrow);
    r.Set(F::ScnEna, c.skip);
    // Without Store the image keeps the cleared entry, and the record that Record reads would not
    // hold these fields.
    r.Store(image);
}

// Raw bytes of conventional record index; comparing whole records makes any field that import sets
// differently fail the test, even a field the CSV does not show.
std::string Record(const cmcEeprom& image, int index) {
    std::string bytes(wa::kRecordSize, '\0');
    image.ReadBlock(wa::RecordAddress(2, index), reinterpret_cast<uint8_t*>(bytes.data()),
                    wa::kRecordSize);
    return bytes;
}

std::string Csv(const std::vector<std::string>& rows) {
    std::string text = std::string(indChannelCsv::kHeader) + "\n";
    for (const auto& r : rows) text += r + "\n";
    return text;
}

class ChannelCsv : public ::testing::Test {
  protected:
    cellstest::Overlays overlays;
    indDocument source, target;
    // Both documents start from a fresh image, so the target's only channels are the ones a test
    // adds or imports.
    void SetUp() override {
        modeltest::FreshImage(source.Working());
        modeltest::FreshImage(target.Working());
    }
    indChRecord Load(const cmcEeprom& image, int index) {
        indChRecord r;
        // A failed load is recorded but r is still returned, so the test goes on and reports its
        // field checks too.
        EXPECT_TRUE(r.Load(image, kKindChannel1, index, kConv));
        return r;
    }
};

TEST_F(ChannelCsv, EveryToneKindAndBothBandwidthsComeBackByteForByte) {
    const Channel channels[] = {
        {"SIMPLEX", 146520000, 146520000, 0, 0, false, false},
        {"RPT TONE", 146940000, 146340000, 0, 0x4000 | 8, true, false},         // Tone 88.5
        {"TSQL", 442100000, 447100000, 0x4000 | 12, 0x4000 | 12, false, true},  // TSQL 100.0
        {"DCS NN", 462562500, 462562500, 0x8000 | 023, 0x8000 | 023, true, false},
        {"DCS RN", 451006250, 456006250, 0x8000 | 0754, 0x9000 | 0754, false, false},
        {"DCS NR", 446006250, 446006250, 0x9000 | 0131, 0x8000 | 0131, true, false},
        {"DCS RR", 145000000, 435000000, 0x9000 | 0411, 0x9000 | 0411, false, true},  // split
    };
    // A Passport channel ahead of them: locations count the conventional channels only.
    modeltest::AddChannel(source.Working(), 0, "PASS", 451000000);
    // The Passport channel sits first in the list, yet the export numbers "RPT TONE" as location
    // 1, so export positions count conventional channels only.
    for (const Channel& c : channels) Make(source.Working(), c);

    std::vector<indChannelCsv::Note> notes;
    const std::string csv = indChannelCsv::Export(source.Working(), &notes);
    // Export fills notes only for something it could not write as given; an empty list means every
    // channel went out unchanged.
    EXPECT_TRUE(notes.empty());
    // The leading "\r\n" shows rows end with CR LF. Receive 146.94 with transmit 146.34 gives
    // duplex "-" and offset 0.94 − 0.34 = 0.600000; the narrow flag gives NFM.
    EXPECT_NE(csv.find("\r\n1,RPT TONE,146.940000,-,0.600000,Tone,88.5,88.5,023,NN,NFM,5.00,,"),
              std::string::npos)
        << csv;
    // Transmit 456.00625 is 5 MHz above receive 451.00625, so duplex "+" with 5.000000; the
    // inverted transmit code shows as polarity "RN".
    EXPECT_NE(csv.find("4,DCS RN,451.006250,+,5.000000,DTCS,88.5,88.5,754,RN,FM,6.25,,"),
              std::string::npos)
        << csv;
    // With a split this wide the offset column carries the transmit frequency itself, 435.000000,
    // rather than a difference.
    EXPECT_NE(csv.find("6,DCS RR,145.000000,split,435.000000,DTCS,"), std::string::npos) << csv;

    // The third argument false is the mode the replace test below shows removing existing
    // conventional channels before the rows are added.
    const auto result = indChannelCsv::Import(target.Working(), csv, false);
    EXPECT_EQ(result.taken, 7);
    EXPECT_EQ(result.refused, 0);
    // gtest builds the streamed message only when the check fails, so notes[0] is read only when
    // there is a note.
    EXPECT_TRUE(result.notes.empty()) << result.notes[0].text;
    // List 3 counts conventional channels; the target has no Passport channel, so list position i
    // is conventional record i, which the loop below relies on.
    ASSERT_EQ(wa::ListCount(target.Working(), 3), 7);
    for (int i = 0; i < 7; ++i) {
        // The source records sit at the same conventional indices even though the source also
        // holds a Passport channel, because RecordAddress(2, i) counts conventional records only.
        EXPECT_EQ(Record(target.Working(), i), Record(source.Working(), i)) << channels[i].name;
        EXPECT_EQ(wa::Entry(target.Working(), i).code, wa::kCodeConv);
        EXPECT_EQ(wa::Entry(target.Working(), i).index, i);
    }
    // And the file written from the imported channels is the same file.
    EXPECT_EQ(indChannelCsv::Export(target.Working()), csv);
}

TEST_F(ChannelCsv, BadRowsAreReportedByLineAndTheOthersTaken) {
    const std::string csv = Csv({
        "0,GOOD,146.520000,,0.000000,,88.5,88.5,023,NN,FM,5.00,,",
        "1,HIGH,600.000000,,,,,,,,FM,,,",                   // line 3: above 520 MHz
        "2,WORD,abc,,,,,,,,FM,,,",                          // 4: no number
        "3,RASTER,146.521300,,,,,,,,FM,,,",                 // 5: on no raster
        "4,TONE,146.520000,,,Tone,88.6,88.5,023,NN,FM,,,",  // 6: no such tone
        "5,CODE,146.520000,,,DTCS,,,089,NN,FM,,,",          // 7: not octal
        "6,AM,146.520000,,,,,,,,AM,,,",                     // 8: no such mode
        "7,TXHIGH,500.000000,+,30.000000,,,,,,FM,,,",       // 9: transmit above 520 MHz
        "8,DUP,146.520000,x,,,,,,,FM,,,",                   // 10: no such duplex
        "",                                                 // blank lines are passed over
        "9,\"LAST, ONE\",446.006250,,,TSQL,,123.0,,,NFM,,S,",
    });
    const auto result = indChannelCsv::Import(target.Working(), csv, false);
    // Only GOOD and "LAST, ONE" are taken; each of the eight refused rows leaves no channel
    // behind.
    EXPECT_EQ(result.taken, 2);
    EXPECT_EQ(result.refused, 8);
    EXPECT_FALSE(result.full);
    std::vector<int> lines;
    for (const auto& n : result.notes) lines.push_back(n.refused ? n.line : -n.line);
    // Line 12's name is cut, and the row taken.
    EXPECT_EQ(lines, (std::vector<int>{3, 4, 5, 6, 7, 8, 9, 10, -12}));
    EXPECT_NE(result.notes[0].text.find("outside 0 to 520 MHz"), std::string::npos);
    EXPECT_NE(result.notes[3].text.find("88.6"), std::string::npos);
    ASSERT_EQ(wa::ListCount(target.Working(), 3), 2);
    // Index 1, since GOOD was taken first as conventional record 0.
    const indChRecord last = Load(target.Working(), 1);
    EXPECT_EQ(last.Text(F::Name), "LAST, ON");
    // The row names TSQL and fills only the second tone column, yet both receive and transmit take
    // tone 18.
    EXPECT_EQ(last.Get(F::ToneR), 0x4000u | 18);  // 123.0 is tone 18
    EXPECT_EQ(last.Get(F::ToneT), 0x4000u | 18);
    EXPECT_EQ(last.Get(F::Nar), 1u);
    // The "S" in the skip column is stored in ScnEna, the same field Make fills from skip.
    EXPECT_EQ(last.Get(F::ScnEna), 1u);
}

TEST_F(ChannelCsv, AnOffRasterFrequencyIsPutOnTheRasterAsIfTyped) {
    const auto result = indChannelCsv::Import(
        target.Working(), Csv({"0,A,446.0062,,,,,,,,FM", "1,B,161.9937,split,146.5187"}), false);
    EXPECT_EQ(result.taken, 2);
    EXPECT_EQ(Load(target.Working(), 0).Get(F::FreqR), 446006250u);
    // With the duplex empty, transmit follows receive and gets the same on-raster value.
    EXPECT_EQ(Load(target.Working(), 0).Get(F::FreqT), 446006250u);
    EXPECT_EQ(Load(target.Working(), 1).Get(F::FreqR), 161993750u);
    EXPECT_EQ(Load(target.Working(), 1).Get(F::FreqT), 146518750u);
    // Three notes: one for row A's frequency and one each for B's receive and transmit, all
    // warnings, since the rows were still taken.
    ASSERT_EQ(result.notes.size(), 3u);
    EXPECT_NE(result.notes[0].text.find("446.006250"), std::string::npos);
    EXPECT_FALSE(result.notes[0].refused);
}

TEST_F(ChannelCsv, AFullListStopsAtTheLimitWithAMessage) {
    // The Passport channel uses one of the kChannelLimit places, so at most kChannelLimit − 1
    // conventional channels fit.
    modeltest::AddChannel(target.Working(), 0, "PASS", 451000000);
    std::vector<std::string> rows;
    for (int i = 0; i < 252; ++i) rows.push_back(std::to_string(i) + ",CH,146.520000");
    const auto result = indChannelCsv::Import(target.Working(), Csv(rows), true);
    EXPECT_EQ(result.taken, wa::kChannelLimit - 1);
    EXPECT_TRUE(result.full);
    // Every row after the list is full counts as refused, yet only one note is written for all of
    // them.
    EXPECT_EQ(result.refused, 252 - (wa::kChannelLimit - 1));
    ASSERT_EQ(result.notes.size(), 1u);
    // The first refused row is the one at index kChannelLimit − 1, on line (kChannelLimit − 1) + 2
    // = kChannelLimit + 1.
    EXPECT_EQ(result.notes[0].line, 1 + wa::kChannelLimit);
    EXPECT_NE(result.notes[0].text.find("full"), std::string::npos);
    EXPECT_EQ(wa::ListCount(target.Working(), 3), wa::kChannelLimit - 1);
}

TEST_F(ChannelCsv, ReplaceRemovesTheConventionalChannelsAndRenumbersPositions) {
    cmcEeprom& image = target.Working();
    // The list order is OLD1, PASS1, OLD2, PASS2 at positions 0 to 3; the bytes set below hold
    // such positions.
    modeltest::AddChannel(image, 2, "OLD1", 146520000);
    modeltest::AddChannel(image, 0, "PASS1", 451000000);
    modeltest::AddChannel(image, 2, "OLD2", 146540000);
    modeltest::AddChannel(image, 0, "PASS2", 452000000);
    image.SetByte(kSpecialFirst, 3);   // PASS2
    image.SetByte(kSpecialSecond, 2);  // OLD2: removed
    // A byte inside the second Passport record that holds a list position; it is set to 1, PASS1's
    // position.
    const int32_t pass2 = wa::RecordAddress(0, 1) + 10;
    image.SetByte(pass2, 1);  // PASS1
    const auto result = indChannelCsv::Import(image, Csv({"0,NEW,147.000000"}), false);
    EXPECT_EQ(result.taken, 1);
    // After the replace the list is PASS1, PASS2, NEW: the Passport channels keep their order and
    // the new conventional channel follows them.
    EXPECT_EQ(wa::ListLength(image), 3);
    EXPECT_EQ(wa::Entry(image, 0).code, wa::kCodePassport);
    EXPECT_EQ(wa::Entry(image, 1).code, wa::kCodePassport);
    EXPECT_EQ(wa::Entry(image, 2).code, wa::kCodeConv);
    EXPECT_EQ(wa::ListCount(image, 3), 1);
    EXPECT_EQ(wa::ListCount(image, wa::kListChannels), 3);
    // PASS2 moves from position 3 to 1 once OLD1 and OLD2 are gone, so the stored position is
    // renumbered from 3 to 1.
    EXPECT_EQ(image.GetByte(kSpecialFirst), 1);
    // A position whose channel was removed becomes 255.
    EXPECT_EQ(image.GetByte(kSpecialSecond), 255);
    // PASS1 moves from position 1 to 0, and the position stored in PASS2's record follows it.
    EXPECT_EQ(image.GetByte(pass2), 0);
    EXPECT_EQ(Load(image, 0).Text(F::Name), "NEW     ");
}

TEST_F(ChannelCsv, AFileWithoutAFrequencyColumnChangesNothing) {
    modeltest::AddChannel(target.Working(), 2, "KEEP", 146520000);
    const std::string before = Record(target.Working(), 0);
    // The header has no frequency column, so the whole file is refused before anything is removed:
    // the existing channel stays, unchanged byte for byte.
    const auto result = indChannelCsv::Import(target.Working(), "Name,Freq\nA,146.52\n", false);
    EXPECT_TRUE(result.badHeader);
    EXPECT_EQ(result.taken, 0);
    EXPECT_EQ(wa::ListCount(target.Working(), 3), 1);
    EXPECT_EQ(Record(target.Working(), 0), before);
}

}  // namespace
