// Captions of data keys as the sheets show them, read from the overlay without a window.
#include <gtest/gtest.h>

#include "CellsTestSupport.h"
#include "clone/cells/cmcCellNames.h"
#include "clone/cells/indFieldCaptions.h"

namespace {

struct CaptionCase {
    int32_t key;
    char letter;
    const char* sheet;
    const char* caption;
};

}  // namespace

TEST(FieldCaptions, KeysReadAsTheirSheetsShowThem) {
    cellstest::Overlays overlays;
    const indFieldCaptions& captions = indFieldCaptions::Get();
    const CaptionCase cases[] = {
        // A settings sheet: the caption left of the value.
        {CL_SetM_SqlLev, 0, "Audio, display and set mode", "Squelch level (0 to 255)"},
        {CL_Comm_CloneComment1, 0, "RX-Q58LM transceiver", "Comment line 1 (16 characters)"},
        // A list sheet: the heading above the column, broken lines read as one.
        {CL_Mch_Text, 'C', "Conventional channels", "Name"},
        {CL_Mch_Text, 'P', "Passport channels", "Name"},
        {CL_Mch_FreqR, 'L', "LTR channels", "RX freq (MHz)"},
        {CL_Mch_Nar, 'C', "Conventional channels", "Bandwidth"},
        {CL_Mch_CTone_R, 'C', "Conventional channels", "RX tone (Hz/DTCS)"},
        {CL_Seed_Freq, 0, "Seed frequencies", "Frequency (MHz)"},
        {CL_DtmfDe_CodeP, 0, "DTMF decoders", "Primary code"},
        // A sheet the tree does not open: named by its title.
        {CL_Rpt_FreqT, 0, "Repeaters", "TX freq (MHz)"},
        {CL_Grp_Text, 0, "Talk groups", "Name"},
    };
    for (const CaptionCase& c : cases) {
        SCOPED_TRACE(std::string(cmcCellNames::KeyName(c.key)));
        const indFieldCaptions::Place* p = captions.Find(c.key, c.letter);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->sheet, c.sheet);
        EXPECT_EQ(p->caption, c.caption);
        EXPECT_EQ(captions.Caption(c.key), c.caption);
    }
    EXPECT_EQ(captions.Find(CL_Mch_Text, 'C')->link, "[St_Mch]GI_Sheet_Mch,C 3");
    EXPECT_EQ(captions.SheetName("[St_Mch]GI_Sheet_Mch,T 4"), "SmarTrunk channels");
    // Channel commands as the popup menu names them.
    EXPECT_EQ(captions.CommandText(CL_PMenu_Delete), "Delete");
    EXPECT_EQ(captions.CommandText(CL_PMenu_CarryUp), "Carry Up");
    EXPECT_EQ(captions.CommandText(CL_Mch_Text), "");
    // No sheet shows a key: its name stands in, and there is no place.
    EXPECT_EQ(captions.Find(CL_Menu_Edit_Top), nullptr);
    EXPECT_EQ(captions.Caption(CL_Menu_Edit_Top), "Menu_Edit_Top");
}

TEST(FieldCaptions, FollowTheOverlayInUse) {
    // The tree's node and the sheet's caption renamed in the overlay: the lookup follows the
    // table in use, not a copy of its texts.
    std::string text = testsupport::readFile(testsupport::binDir() + "/PGQ58LM.OVL");
    auto rename = [&](const std::string& from, const std::string& to) {
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    rename("}Audio, display and set mode", "}Sound");
    rename("}Squelch level (0 to 255)|", "}Squelch\\Nthreshold|");
    testsupport::TempDir dir;
    testsupport::writeFile(dir.file("PGQ58LM.OVL"), text);
    cmcGTex table;
    table.SetFile(dir.file("PGQ58LM.OVL"));
    struct Registered {
        explicit Registered(cmcGTex* t) { RegisterGTex(t); }
        ~Registered() { RegisterGTex(nullptr); }
    } registered(&table);
    const indFieldCaptions::Place* p = indFieldCaptions::Get().Find(CL_SetM_SqlLev);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->sheet, "Sound");
    EXPECT_EQ(p->caption, "Squelch threshold");
}

TEST(FieldCaptions, OneLineJoinsBrokenHeadings) {
    EXPECT_EQ(indFieldCaptions::OneLine("RX freq\n(MHz)"), "RX freq (MHz)");
    EXPECT_EQ(indFieldCaptions::OneLine("Com-\npander"), "Compander");
    EXPECT_EQ(indFieldCaptions::OneLine("Back-up home\nfreq (MHz)"), "Back-up home freq (MHz)");
    EXPECT_EQ(indFieldCaptions::OneLine("A -\nB"), "A - B");
    EXPECT_EQ(indFieldCaptions::OneLine("  \n "), "");
}
