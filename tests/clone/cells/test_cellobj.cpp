/*
 * Tests how cmcCellObj::ParseItem reads one sheet cell item. It covers where an item ends at an
 * unescaped bar, how brace markup and its bracketed groups set layout, state, identity, colour,
 * font and popup, how row variables are stepped and shown, what a parent item supplies, and which
 * bad names or variables end the process. The fixture registers the program's overlays with two
 * test models added and keeps ten row variables for @chN to refer to. Each Parse call reuses the
 * same cell, so some cases also check what carries over from the item before.
 */
#include <gtest/gtest.h>

#include <string>

#include "CellsTestSupport.h"
#include "clone/cells/cmcCellObj.h"

namespace {

// TestNested pulls in TestFrame by name and then adds S and a red colour, so a model set inside
// another is expanded along with the item's own markup.
const char* const kModels =
    "#CellModel_TestFrame\n"
    "B_\n"
    "#CellModel_TestNested\n"
    "($TestFrame)S(Color=clRed)\n";

class CellParse : public ::testing::Test {
  protected:
    cellstest::Overlays overlays{kModels};
    // @ch0 to @ch9 index this array; @ch12 lies outside it and ends the program.
    int32_t vars[10] = {};
    cmcCellObj cell;

    // Passing vars lets row variables resolve; the returned view is the text after the item's
    // ending bar.
    std::string_view Parse(std::string_view text, cmcCellObj* parent = nullptr) {
        return cell.ParseItem(text, vars, parent);
    }
};

}  // namespace

TEST_F(CellParse, SplitsAtTheFirstUnescapedBar) {
    struct Case {
        const char* text;
        const char* display;
        const char* rest;
    } cases[] = {
        {"A\\|B|C", "A|B", "C"},
        {"no bar", "no bar", ""},
        {"one|two|three", "one", "two|three"},
        {"|x", "", "x"},
        {"  padded\t|", "padded", ""},
        {"a\\Nb\\_c\\\\d\\{e", "a\nb c\\d{e", ""},
        {"{(%Flex0[1]:a\\|b)}x|y", "x", "y"},
    };
    for (const auto& c : cases) {
        const std::string_view rest = Parse(c.text);
        EXPECT_EQ(cell.displayText, c.display) << c.text;
        EXPECT_EQ(rest, c.rest) << c.text;
    }
}

// Letters inside braces set bits, and ! clears the bit of the next character only, so B!B leaves
// 0. From these cases, > gives alignment 2, T adds row highlight, B is the frame bit 0x80 and _ is
// 8. Flag0 and Flag2 map to kChecked and kDisabled, and Flag5 sets 0x80 in state.
TEST_F(CellParse, MarkupSetsAndClearsBits) {
    struct Case {
        const char* text;
        uint8_t layout;
        uint8_t state;
    } cases[] = {
        {"{B!B}", 0, 0},
        {"{!S}", 0, 0},
        {"{S}", 0, cmcCellObj::kSelectable},
        {"{S>T}", 2, cmcCellObj::kSelectable | cmcCellObj::kRowHighlight},
        {"{^_WH+}", 1 | 8 | 0x10 | 0x20 | 0x40, 0},
        {"{>-<~}", 0, 0},                        // the last alignment wins
        {"{\\SB}", 0x80, 0},                     // an escaped letter is ordinary
        {"{!x S}", 0, cmcCellObj::kSelectable},  // "!" applies to the next character only
        {"{(Flag0=1)(Flag2=1)(Flag1=0)}", 0, cmcCellObj::kChecked | cmcCellObj::kDisabled},
        {"{(Flag5=1)}", 0, 0x80},
        {"{(Flag8=1)(Flag0=2)(Flag0 = 1)}", 0, 0},  // not a flag group: ignored
    };
    for (const auto& c : cases) {
        Parse(c.text);
        EXPECT_EQ(cell.layout, c.layout) << c.text;
        EXPECT_EQ(cell.state, c.state) << c.text;
    }
    // Flags 6 and 7 go to extra as bits 1 and 2, giving 3, and Flag(7) reads them back.
    Parse("{(Flag6=1)(Flag7=1)}");
    EXPECT_EQ(cell.extra, 3);
    EXPECT_TRUE(cell.Flag(7));
}

TEST_F(CellParse, IdentityGivesCategoryKeyArgumentAndLabel) {
    vars[0] = 7;
    // @ch0 is read from vars[0], so the argument is 7, and > gives AlignH() 2.
    Parse("{S>(%CT_Mch.CL_Mch_FreqR[@ch0])}");
    EXPECT_EQ(cell.category, CT_Mch);
    EXPECT_EQ(cell.key, CL_Mch_FreqR);
    EXPECT_EQ(cell.argument, 7);
    EXPECT_EQ(cell.AlignH(), 2);
    EXPECT_TRUE(cell.state & cmcCellObj::kSelectable);

    // Without a category the cell keeps the one it had; so does its argument.
    Parse("{(%CL_Mch_No)}");
    EXPECT_EQ(cell.category, CT_Mch);
    EXPECT_EQ(cell.key, CL_Mch_No);
    EXPECT_EQ(cell.argument, 7);

    Parse("{(%Flex0[3])}High");
    EXPECT_EQ(cell.key, Flex0);
    EXPECT_EQ(cell.argument, 3);
    EXPECT_EQ(cell.displayText, "High");
    // The text after the group becomes the display text, and no label was given.
    EXPECT_FALSE(cell.label);

    // A label runs to the end of the group, may hold dots, and loses its backslashes.
    Parse("{(%Flex0[-2]:12.5 k\\)Hz\\\\)}");
    EXPECT_EQ(cell.argument, -2);
    ASSERT_TRUE(cell.label);
    EXPECT_EQ(*cell.label, "12.5 k)Hz\\");

    // An empty key after the dot leaves CL_Count, and an empty category before it leaves CT_Count.
    Parse("{(%CT_Null.)}");
    EXPECT_EQ(cell.category, CT_Null);
    EXPECT_EQ(cell.key, CL_Count);
    Parse("{(%.CL_Dummy)}");
    EXPECT_EQ(cell.category, CT_Count);
    EXPECT_EQ(cell.key, CL_Dummy);
}

TEST_F(CellParse, RowVariablesStepAndShow) {
    vars[0] = 4;
    // Groups run left to right: ++ raises vars[0] to 5 before the identity group reads it, and =
    // accepts a space before the value.
    Parse("{(@ch0++)(%Flex0[@ch0])(@ch1= 12)}");
    EXPECT_EQ(vars[0], 5);
    EXPECT_EQ(cell.argument, 5);
    EXPECT_EQ(vars[1], 12);

    struct Case {
        int32_t value;
        const char* text;
        const char* display;
    } cases[] = {
        {41, "\\(@ch0+1)", "42"},
        {41, "Ch \\(@ch0 + 10) end", "Ch 51 end"},
        {41, "\\(@ch0)", "41"},
        {1234567, "\\(@ch0+1)", "123456"},  // at most six characters
        {-99999, "\\(@ch0+-1)", "-10000"},
    };
    // \(expression) is replaced by its value cut to six characters: 1234567 + 1 = 1234568 shows
    // 123456, and -99999 + -1 = -100000 shows -10000.
    for (const auto& c : cases) {
        vars[0] = c.value;
        Parse(c.text);
        EXPECT_EQ(cell.displayText, c.display) << c.text;
    }
    vars[3] = INT32_MAX;
    // The step wraps from INT32_MAX to INT32_MIN.
    Parse("{(@ch3++)}");
    EXPECT_EQ(vars[3], INT32_MIN);
}

TEST_F(CellParse, GroupsSetColourImagePopupAndModelSets) {
    Parse("{(Color=clRed)(ImageIndex=3)(PopupMenu=GI_PMenu_Test)}");
    // Colours keep red in the low byte, so clRed is 0x0000FF and clLime is 0x00FF00.
    EXPECT_EQ(cell.colour, 0x0000FFu);
    EXPECT_EQ(cell.imageIndex, 3);
    EXPECT_EQ(cell.popupMenu, "GI_PMenu_Test");

    // An unknown colour name falls back to the default, and the image index and popup start over
    // at -1 and empty for each item.
    Parse("{(Color=clNoSuchColour)}");
    EXPECT_EQ(cell.colour, cmcCellObj::kDefaultColour);
    EXPECT_EQ(cell.imageIndex, -1);
    EXPECT_TRUE(cell.popupMenu.empty());

    Parse("{($TestNested)}");
    // The nested set contributes TestFrame's frame and 8 as well as its own S and red colour.
    EXPECT_EQ(cell.layout, cmcCellObj::kFrame | 8);
    EXPECT_EQ(cell.state, cmcCellObj::kSelectable);
    EXPECT_EQ(cell.colour, 0x0000FFu);

    // The program's own sets parse.
    Parse("{($Freq)}");
    EXPECT_EQ(cell.AlignH(), 2);
    ASSERT_TRUE(cell.font);
    EXPECT_EQ(cell.font->pitch, cmcCellFont::kPitchFixed);
}

TEST_F(CellParse, FontFieldsAndPercentages) {
    // The fields in order are charset, face, colour, height, size, styles and pitch; the face is
    // trimmed and style names join with +. With the size field empty, height -13 comes out as size
    // 10.
    Parse("{(Font=ANSI_CHARSET, Arial ,clRed,-13,,fsBold+fsItalic,fpFixed)}");
    ASSERT_TRUE(cell.font);
    EXPECT_EQ(cell.font->charset, 0);
    EXPECT_EQ(cell.font->face, "Arial");
    EXPECT_EQ(cell.font->colour, 0x0000FFu);
    EXPECT_EQ(cell.font->height, -13);
    EXPECT_EQ(cell.font->size, 10);
    EXPECT_EQ(cell.font->styles, cmcCellFont::kBold | cmcCellFont::kItalic);
    EXPECT_EQ(cell.font->pitch, cmcCellFont::kPitchFixed);

    // The cases below start from a parent font of size 10, bold.
    cmcCellObj parent;
    parent.font = cmcCellFont();
    parent.font->SetSize(10);
    parent.font->styles = cmcCellFont::kBold;
    struct Case {
        const char* text;
        int32_t size;
        uint8_t styles;
    } cases[] = {
        {"{(Font=,,,,%150)}", 15, cmcCellFont::kBold},
        {"{(Font=,,,,%5)}", 1, cmcCellFont::kBold},  // never 0
        {"{(Font=,,,,12,fsUnderline)}", 12, cmcCellFont::kUnderline},
        {"{(Font=,,,,x,fsNope+fsStrikeOut )}", 10, cmcCellFont::kStrikeOut},
        {"{(Font=,,,,,fsNope)}", 10, cmcCellFont::kBold},
        {"{(Font=,,,,%150)(Font=,,,,%200)}", 30, cmcCellFont::kBold},
    };
    // A % size scales the parent's: 150% of 10 is 15, 5% is 0.5 but is raised to 1, and two groups
    // compound to 10 * 1.5 * 2 = 30. A non-numeric size keeps 10. A style list that names a known
    // style replaces the parent's styles, and one that names none leaves them.
    for (const auto& c : cases) {
        Parse(c.text, &parent);
        ASSERT_TRUE(cell.font) << c.text;
        EXPECT_EQ(cell.font->size, c.size) << c.text;
        EXPECT_EQ(cell.font->styles, c.styles) << c.text;
    }
    // Without a parent font a new font starts from the defaults.
    Parse("{(Font=NOPE_CHARSET)}");
    EXPECT_EQ(*cell.font, cmcCellFont());
}

TEST_F(CellParse, ParentGivesDefaultsButNotFontOrPopup) {
    cmcCellObj parent;
    // The parent item sets an identity with a label, a colour, alignment, a popup and a size-9
    // font.
    parent.ParseItem(
        "{S>(%CT_Rpt.CL_Rpt_Text[4]:tag)(Color=clLime)(PopupMenu=GI_PMenu_Rpt)(Font=,,,,9)}Name",
        vars);
    // The child takes the parent's category, key, argument, label, colour, layout and display
    // text, adding its own B to the parent's alignment. Its font and popup stay empty, but
    // PopupMenuName() falls back to the parent's.
    Parse("{B}", &parent);
    EXPECT_EQ(cell.category, CT_Rpt);
    EXPECT_EQ(cell.key, CL_Rpt_Text);
    EXPECT_EQ(cell.argument, 4);
    EXPECT_EQ(cell.label, std::optional<std::string>("tag"));
    EXPECT_EQ(cell.colour, 0x00FF00u);
    EXPECT_EQ(cell.layout, 2 | cmcCellObj::kFrame);
    EXPECT_EQ(cell.displayText, "Name");
    EXPECT_FALSE(cell.font);
    EXPECT_TRUE(cell.popupMenu.empty());
    EXPECT_EQ(cell.PopupMenuName(), "GI_PMenu_Rpt");

    // A font group starts from the parent's font.
    Parse("{(Font=,,,,%200)}", &parent);
    ASSERT_TRUE(cell.font);
    EXPECT_EQ(cell.font->size, 18);

    // Without a parent the cell is reset, keeping category and argument.
    Parse("x");
    EXPECT_EQ(cell.category, CT_Rpt);
    EXPECT_EQ(cell.argument, 4);
    EXPECT_EQ(cell.key, CL_Count);
    EXPECT_FALSE(cell.label);
    EXPECT_EQ(cell.colour, cmcCellObj::kDefaultColour);
    EXPECT_EQ(cell.PopupMenuName(), "");
}

TEST_F(CellParse, SplitOnlyLeavesTheCellAlone) {
    Parse("{(%Flex0[9])}keep");
    // Split-only mode, the fourth argument, returns the same rest as a full parse but leaves the
    // cell untouched, and an unknown name such as CL_Nope is not reported.
    const std::string_view rest = cell.ParseItem("{(%CL_Nope)}x\\|y|z", nullptr, nullptr, true);
    EXPECT_EQ(rest, "z");
    EXPECT_EQ(cell.argument, 9);
    EXPECT_EQ(cell.displayText, "keep");
}

// Faces named in overlays map onto installed families, and fixed pitch picks the monospaced family
// even for Arial.
TEST(FontFace, OverlayFacesMapOntoInstalledFaces) {
    struct Case {
        const char* face;
        uint8_t pitch;
        const char* installed;
    } cases[] = {
        {"MS Sans Serif", cmcCellFont::kPitchDefault, "DejaVu Sans"},
        {"Arial", cmcCellFont::kPitchDefault, "DejaVu Sans"},
        {"Courier New", cmcCellFont::kPitchDefault, "DejaVu Sans Mono"},
        {"Times New Roman", cmcCellFont::kPitchDefault, "DejaVu Serif"},
        {"Arial", cmcCellFont::kPitchFixed, "DejaVu Sans Mono"},
    };
    for (const auto& c : cases) {
        cmcCellFont f;
        f.face = c.face;
        f.pitch = c.pitch;
        EXPECT_EQ(FontFace(f), c.installed) << c.face;
    }
}

namespace {

// Runs the parse in a death-test child that builds its own overlays; the item must end it with
// status 3. The scripted box log must then hold one line with the error icon, this test binary's
// name, the text and an ok button.
void ExpectParseFatal(const char* item, bool withVariables, const std::string& text) {
    testsupport::MessageScript script;
    EXPECT_EXIT(
        {
            cellstest::Overlays overlays(kModels);
            int32_t vars[10] = {};
            cmcCellObj c;
            c.ParseItem(item, withVariables ? vars : nullptr);
        },
        ::testing::ExitedWithCode(3), "")
        << item;
    const auto lines = script.lines();
    ASSERT_EQ(lines.size(), 1u) << item;
    EXPECT_NE(lines[0].find("\terror\ttest_clone_cells\t" + text + "\tok"), std::string::npos)
        << lines[0];
}

}  // namespace

// The fatal cases are unknown category and cell names, any row variable when no vars array is
// passed, @ch12 beyond the ten slots, a \( expression that is not a row variable, and a model set
// missing from the overlay.
TEST(CellParseDeathTest, BadNamesAndRowVariablesEndTheProgram) {
    struct Case {
        const char* item;
        bool vars;
        const char* text;
    } cases[] = {
        {"{(%CT_Nope.CL_Null)}", true, "Cannot use the specified category.\\n'CT_Nope'"},
        {"{(%CT_Mch.CL_Nope[1])}", true, "Cannot use the specified cell.\\n'CL_Nope'"},
        {"{(%Flex0[@ch0])}", false, "Ch No. Error"},
        {"{(%Flex0[@ch12])}", true, "Ch No. Error"},
        {"{(@ch0++)}", false, "Ch No. Error"},
        {"\\(@ch0+1)", false, "Ch No. Error"},
        {"\\(x)", true, "Ch No. Error"},
        {"{($NoSuchSet)}", true, "GTEX Error !\\nThe index 'CellModel_NoSuchSet' was not found."},
    };
    for (const auto& c : cases) ExpectParseFatal(c.item, c.vars, c.text);
}
