/*
 * Tests the name tables of the cell model. Category, key and colour names map to numbers and back,
 * and chosen keys keep fixed numbers. The string hash puts names in buckets as worked out by hand,
 * and its table chains colliding names newest first and refuses a second insert of the same name.
 * Unknown category or key names, and category numbers outside the table given to TableRecordKind,
 * end the process with exit code 3 after writing one error line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "clone/cells/cmcCellNames.h"
#include "clone/cells/cmcRecordKind.h"

// This is a round trip for every index below the counts: each name must be non-empty and must look
// up to the same index, so two entries sharing a name would fail here. Colour names are only
// checked to resolve, not to come back to their index.
TEST(CellNames, EveryNameResolvesToItsOwnIndex) {
    for (int32_t i = 0; i < CT_Count; ++i) {
        const std::string_view name = cmcCellNames::CategoryName(i);
        ASSERT_FALSE(name.empty()) << i;
        EXPECT_EQ(cmcCellNames::CategoryNumber(name), i) << name;
    }
    for (int32_t i = 0; i < CL_Count; ++i) {
        const std::string_view name = cmcCellNames::KeyName(i);
        ASSERT_FALSE(name.empty()) << i;
        EXPECT_EQ(cmcCellNames::KeyNumber(name), i) << name;
    }
    for (int i = 0; i < cmcCellNames::kColourCount; ++i) {
        uint32_t c = 0;
        EXPECT_TRUE(cmcCellNames::Colour(cmcCellNames::ColourName(i), &c))
            << cmcCellNames::ColourName(i);
    }
}

// These pin chosen keys to fixed numbers from the first entry to the last. Inserting or removing a
// name anywhere before one of them shifts it and fails this test.
TEST(CellNames, ListsKeepTheirPositions) {
    struct Case {
        const char* name;
        int32_t number;
    } keys[] = {{"CL_Null", 0},
                {"Flex0", 1},
                {"FlexEeDebugWin", 6},
                {"CallSheet", 33},
                {"CL_PMenu_Edit", 68},
                {"CL_PMenu_Help", 76},
                {"CL_Mch_FreqR", 100},
                {"CL_Mch_Time", 130},
                {"CL_SetM_RunTime", 247},
                {"CL_Comm_CloneComment1", 273},
                {"CL_Exp_PttSw", 366},
                {"CL_CEdit", 367},
                {"CL_Maker_MchPitch", 498},
                {"CL_Maker_mLSDN", 595}};
    for (const auto& k : keys) EXPECT_EQ(cmcCellNames::KeyNumber(k.name), k.number) << k.name;
    EXPECT_EQ(CL_Maker_mLSDN, 595);
    EXPECT_EQ(CT_AsidBlackList, 19);
    // The empty name maps to the count instead of being fatal, unlike the unknown names in the
    // death test below.
    EXPECT_EQ(cmcCellNames::CategoryNumber(""), CT_Count);
    EXPECT_EQ(cmcCellNames::KeyNumber(""), CL_Count);
}

// Plain colours keep red in the low byte (clRed is 0x0000FF, clNavy 0x800000). Named system
// colours carry 0x80000000 plus an index.
TEST(CellNames, ColoursByName) {
    struct Case {
        const char* name;
        uint32_t value;
    } cases[] = {{"clRed", 0x0000FF},           {"clNavy", 0x800000},
                 {"clOlive", 0x008080},         {"clBackground", 0x80000001},
                 {"clWindow", 0x80000005},      {"clHightlightText", 0x8000000E},
                 {"clBtnHighlight", 0x80000014}};
    for (const auto& c : cases) {
        uint32_t v = 0;
        ASSERT_TRUE(cmcCellNames::Colour(c.name, &v)) << c.name;
        EXPECT_EQ(v, c.value) << c.name;
    }
    // The lookup is case sensitive. A failed lookup leaves the output untouched, so v keeps 7.
    uint32_t v = 7;
    EXPECT_FALSE(cmcCellNames::Colour("clred", &v));
    EXPECT_EQ(v, 7u);
}

TEST(CellNames, HashBucketsAsComputedByHand) {
    // s starts at 515; h = 2h + s + c; s halves when the next character is odd.
    struct Case {
        const char* name;
        uint32_t bucket;
    } cases[] = {
        {"a", 612},   // 515 + 97
        {"ab", 806},  // 2*612 + 515 + 98 = 1837
        {"ca", 551},  // 515 + 99 = 614; 'a' is odd: s = 257; 1228 + 257 + 97 = 1582
        {"", 0},
        {"\xE9", (515u - 23u) % 1031u},  // a byte above 127 counts as a negative character
    };
    // Each expected bucket is the running hash reduced modulo 1031: 1837 - 1031 = 806 and 1582 -
    // 1031 = 551. The empty name gives 0, not 515, so the start value only counts once a character
    // is added. The byte 0xE9 read as a signed char is -23.
    for (const auto& c : cases) EXPECT_EQ(cmcHash::Bucket(c.name), c.bucket) << c.name;
}

// This searches two-letter lowercase names for the first pair that share a bucket. seen keeps the
// first name found per bucket, so first is the earlier occupant and other the later one.
TEST(CellNames, HashTableChainsNewestFirstAndRefusesDuplicates) {
    cmcHash table;
    // Two names that land in the same bucket.
    std::string first, other;
    std::vector<std::string> seen(cmcHash::kBuckets);
    for (int c = 'a'; c <= 'z' && other.empty(); ++c) {
        for (int d = 'a'; d <= 'z' && other.empty(); ++d) {
            const std::string n{static_cast<char>(c), static_cast<char>(d)};
            std::string& slot = seen[cmcHash::Bucket(n)];
            if (slot.empty()) {
                slot = n;
            } else {
                first = slot;
                other = n;
            }
        }
    }
    // This fails only if none of the 676 two-letter names collide.
    ASSERT_FALSE(other.empty());
    EXPECT_TRUE(table.Insert(first, 1));
    EXPECT_TRUE(table.Insert(other, 2));
    // A repeated name is refused, and its stored value stays 1, not 3.
    EXPECT_FALSE(table.Insert(first, 3));
    EXPECT_EQ(*table.Find(first), 1);
    EXPECT_EQ(*table.Find(other), 2);
    EXPECT_EQ(table.Find("A"), nullptr);
    // The chain is listed from its head, and the later insert comes first, so new names go in at
    // the front of their bucket.
    const auto chain = table.BucketNames(cmcHash::Bucket(first));
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0], other);
}

namespace {

// Runs statement in a death-test child and requires exit code 3. The message script must then hold
// exactly one line containing the expected text between tab-separated fields, with its newline
// written as backslash n.
void ExpectFatal(void (*statement)(), const std::string& text) {
    testsupport::MessageScript script;
    EXPECT_EXIT(statement(), ::testing::ExitedWithCode(3), "");
    const auto lines = script.lines();
    ASSERT_EQ(lines.size(), 1u) << text;
    EXPECT_NE(lines[0].find("\terror\ttest_clone_cells\t" + text + "\tok"), std::string::npos)
        << lines[0];
}

}  // namespace

TEST(CellNamesDeathTest, UnknownNamesEndTheProgram) {
    ExpectFatal([] { cmcCellNames::CategoryNumber("CT_Nope"); },
                "Cannot use the specified category.\\n'CT_Nope'");
    // A key name is no category, and the other way round.
    ExpectFatal([] { cmcCellNames::CategoryNumber("CL_Mch_No"); },
                "Cannot use the specified category.\\n'CL_Mch_No'");
    ExpectFatal([] { cmcCellNames::KeyNumber("CL_Mch_Nope"); },
                "Cannot use the specified cell.\\n'CL_Mch_Nope'");
    ExpectFatal([] { cmcCellNames::KeyNumber("CT_Mch"); },
                "Cannot use the specified cell.\\n'CT_Mch'");
    // Numbers outside the category table, here 21 and -1, are fatal, and the number is echoed in
    // brackets.
    ExpectFatal([] { cmcCellNames::TableRecordKind(21); }, "Unknown Cell Category. (21)");
    ExpectFatal([] { cmcCellNames::TableRecordKind(-1); }, "Unknown Cell Category. (-1)");
}
