#pragma once
// One cell: what a place on the screen is (category and key), which instance it refers to
// (argument), how it looks (alignment, colour, font, image) and what it offers (selectable,
// checked, hidden, disabled). Cells are parsed from the overlay's cell definition lines.
//
// Item syntax (items separated by an unescaped "|"): text inside "{" "}" is markup, the rest is
// the display text.
//   markup   "<" "^" ">" horizontal and "~" "-" "_" vertical alignment; "W" widen, "H" heighten,
//            "+" continuation, "B" frame, "S" selectable, "T" row highlight; "!" before a letter
//            clears its bit; "\" makes the next character ordinary; "(" group ")".
//   groups   ($Name) the overlay's CellModel_Name applied as markup; (Color=clName);
//            (Font=charset,face,colour,height,size,styles,pitch); (%Category.Key[arg]:label);
//            (@chD++) and (@chD=n) on the row variables; (ImageIndex=n); (PopupMenu=name);
//            (FlagN=0|1).
//   text     "\N" line break, "\_" blank, "\(@chD+n)" a row variable's value plus n (at most 6
//            characters), "\x" the character x.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "clone/cells/cmcCellFont.h"
#include "clone/cells/cmcCellNames.h"

class cmcCellObj {
  public:
    // Layout bits.
    static constexpr uint8_t kAlignHMask = 0x03;  // 0 left, 1 centre, 2 right
    static constexpr uint8_t kAlignVMask = 0x0C;  // 0 top, 4 centre, 8 bottom
    static constexpr uint8_t kWiden = 0x10;
    static constexpr uint8_t kHeighten = 0x20;
    static constexpr uint8_t kContinuation = 0x40;
    static constexpr uint8_t kFrame = 0x80;
    // State bits.
    static constexpr uint8_t kSelectable = 0x01;
    static constexpr uint8_t kRowHighlight = 0x02;
    static constexpr uint8_t kChecked = 0x04;     // Flag0
    static constexpr uint8_t kHidden = 0x08;      // Flag1
    static constexpr uint8_t kDisabled = 0x10;    // Flag2
    static constexpr uint8_t kHasCaption = 0x20;  // Flag3
    // Flag4 and Flag5 are state bits 6 and 7, Flag6 and Flag7 extra bits 0 and 1.

    static constexpr uint32_t kDefaultColour = 0x80000005;  // clWindow
    static constexpr int kRowVariables = 10;
    static constexpr size_t kMaxExpressionDigits = 6;

    cmcCellObj* parent = nullptr;
    int32_t* rowVariables = nullptr;  // set only while an item is parsed
    int32_t category = CT_Count;
    int32_t key = CL_Count;
    int32_t argument = 0;
    std::optional<std::string> label;
    int32_t imageIndex = -1;
    uint8_t layout = 0;
    uint8_t state = 0;
    uint8_t extra = 0;
    uint32_t colour = kDefaultColour;
    std::optional<cmcCellFont> font;
    std::string popupMenu;    // empty: none
    std::string displayText;  // empty: none

    int AlignH() const { return layout & kAlignHMask; }
    int AlignV() const { return (layout & kAlignVMask) >> 2; }
    // Flag N (0 to 7) as the attribute table places it.
    bool Flag(int n) const;
    void SetFlag(int n, bool on);

    // The popup menu offered by the cell: its own name, else its parent's (recursively).
    const std::string& PopupMenuName() const;

    // Parses the first item of text into the cell and returns the rest after the item's "|"
    // (empty when there is none). rowVariables (ten integers) may be nullptr; a reference to a
    // row variable then is an error ("Ch No. Error"). In split-only mode the cell is not
    // touched. The returned view points into text.
    std::string_view ParseItem(std::string_view text, int32_t* rowVariables = nullptr,
                               cmcCellObj* parentCell = nullptr, bool splitOnly = false);

    // Splits text at the first "|" that is neither escaped nor the trail byte of a double-byte
    // character: the item before it and the rest after it.
    static void SplitItem(std::string_view text, std::string_view* item, std::string_view* rest);

  private:
    void Reset();
    void ApplyMarkup(std::string_view markup, int depth);
    void ApplyGroup(std::string_view group, int depth);
    void ApplyIdentity(std::string_view identity);
    void BuildDisplayText(std::string_view plain);
    int32_t* RowVariable(std::string_view digits);
};
