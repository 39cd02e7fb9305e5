// Every key of the cell model on a populated document: shown, given each key code a sheet sends
// and a typed text, on an existing row and on the new row, with each system's sheet. No key
// claims to be unknown, and no key changes the image outside its own bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "HandlerFixture.h"
#include "clone/model/indChRecord.h"

using namespace handlertest;

namespace {

bool Starts(std::string_view name, std::string_view prefix) {
    return name.substr(0, prefix.size()) == prefix;
}

// The category of the sheet that shows a key, and the list that sheet shows.
struct Place {
    int32_t category = CT_Null;
    int32_t list = -1;
};

Place PlaceOf(int32_t key, int system) {
    const std::string_view n = cmcCellNames::KeyName(key);
    if (Starts(n, "CL_Mch_")) return {CT_Mch, 1 + system};
    if (Starts(n, "CL_Rpt_")) return {CT_Rpt, wa::kListRepeaters};
    if (Starts(n, "CL_Grp_")) return {CT_TalkGrp, wa::kListTalkGroups};
    if (Starts(n, "CL_BlackList_")) return {CT_AsidBlackList, -1};
    if (Starts(n, "CL_Seed_")) return {CT_SeedFreq, wa::kListSeeds};
    if (Starts(n, "CL_Asid_")) return {CT_AsidText, wa::kListStations};
    if (Starts(n, "CL_DtmfEn_") || Starts(n, "CL_Flex_DtmfEn_")) return {CT_DTMF_Enc, 5};
    if (Starts(n, "CL_DtmfDe_") || Starts(n, "CL_Flex_DtmfDe_")) return {CT_DTMF_Dec, 6};
    if (Starts(n, "CL_MchOp_")) return {CT_MchOp, 0};
    if (Starts(n, "CL_CEdit")) return {CT_CEdit, -1};
    return {};
}

bool InRange(int32_t a, int32_t first, int32_t size) {
    return a >= first && a < first + size;
}

}  // namespace

TEST_F(Handler, WalkOverEveryKeyStaysWithinEachKeysOwnBytes) {
    testsupport::MessageScript script;
    Populate(11);
    modeltest::AddEntries(Image(), 3, 3, 3);
    const int32_t codes[] = {0, ' ', 8, 13, '5', 'A'};
    cmcEeprom before;
    before.Assign(Image());
    for (char letter : {'P', 'L', 'C', 'T'}) {
        const int system = wa::SystemOfLetter(letter);
        windows.sheetLetter = letter;
        windows.channel = 0;
        for (int32_t key = 0; key <= CL_Count; ++key) {
            const Place place = PlaceOf(key, system);
            windows.listNumber = place.list;
            const int count = place.list >= 0 ? wa::ListCount(Image(), place.list) : 0;
            std::vector<int> rows = {0};
            if (count > 0) rows.push_back(count);  // and the new row after the last
            for (int row : rows) {
                SCOPED_TRACE(std::string(cmcCellNames::KeyName(key)) + " " + letter + " row " +
                             std::to_string(row));
                for (int32_t code : codes) {
                    const Served s = Key(place.category, key, row, code);
                    ASSERT_EQ(s.text.find("*Yet*"), std::string::npos);
                }
                const Served typed = Enter(place.category, key, row, "12");
                ASSERT_EQ(typed.text.find("*Yet*"), std::string::npos);
                if (before.Equal(Image())) continue;
                const std::vector<int32_t> diff = Differences(before, Image());
                const int32_t low = diff.front(), high = diff.back();
                if (place.category == CT_Null) {
                    // A setting: one field of the common settings (numbers of up to four bytes
                    // with a key byte, texts of up to sixteen).
                    EXPECT_LT(high, 1024);
                    EXPECT_LE(high - low, 15) << "bytes " << low << " to " << high;
                } else {
                    const int32_t channel = wa::RecordAddress(system, 0);
                    // A channel-list row edits the channel it names.
                    const wa::ListEntry e = wa::Entry(before, std::min(row, wa::kListLength - 1));
                    const int listed = wa::SystemOfCode(e.code);
                    const int32_t named = listed >= 0 && e.index < wa::kRecordsPerSystem
                                              ? wa::RecordAddress(listed, e.index)
                                              : -wa::kRecordSize;
                    for (int32_t a : diff) {
                        const bool ok =
                            InRange(a, wa::RecordAddress(system, row), wa::kRecordSize) ||
                            InRange(a, channel, wa::kRecordSize) ||
                            InRange(a, named, wa::kRecordSize) ||
                            InRange(a, wa::kListCounts, wa::kSystems - wa::kListCounts) ||
                            a >= wa::kSeeds || a == 328 || a == 338 || a == 832 || a == 833 ||
                            a == 910 || a == 911 || InRange(a, wa::kUserChars, 32);
                        ASSERT_TRUE(ok) << "byte " << a;
                    }
                }
                Image().Assign(before);
            }
        }
    }
}

TEST_F(Handler, EveryKeyUnderEveryCategoryIsServedSafely) {
    // Cells put in sheets they do not belong to (an overlay mistake) still show and edit
    // nothing outside the image, and never claim to be unknown.
    testsupport::MessageScript script;
    Populate(5);
    modeltest::AddEntries(Image(), 2, 2, 2);
    windows.sheetLetter = 'L';
    windows.listNumber = 2;
    const int32_t codes[] = {0, ' ', 13, '7'};
    for (int32_t category = 0; category < CT_Count; ++category) {
        for (int32_t key = 0; key <= CL_Count; ++key) {
            SCOPED_TRACE(std::string(cmcCellNames::CategoryName(category)) + " " +
                         std::string(cmcCellNames::KeyName(key)));
            for (int32_t code : codes)
                ASSERT_EQ(Key(category, key, 0, code).text.find("*Yet*"), std::string::npos);
            ASSERT_EQ(Enter(category, key, 0, "3").text.find("*Yet*"), std::string::npos);
        }
    }
}
