#pragma once
// One request to the cell handler and its answer. The window that asks fills it, the handler and
// the value codecs answer in it; it lives for one call.
//
// Codecs never open windows themselves: for a selection popup, the code-selection popup, an
// in-place editor opened after a popup's answer, or the segment editor they call the capsule's
// edit callback with an cmcEditRequest, and the window that owns the capsule opens it.
#include <cstdint>
#include <string>
#include <string_view>

#include "clone/cells/cmcCellNames.h"

class cmcCellObj;
class cmcCellCapsule;

// Drawing state of the cell being painted; the handler may change it.
struct cmcCellCanvas {
    static constexpr int kMaxSegmentChars = 32;

    bool fontColourSet = false;
    uint32_t fontColour = 0;  // 0x00BBGGRR when fontColourSet
    // A segment text to paint instead of the display text: one 16-bit pattern per character
    // (see cmcSegment.h).
    int segmentChars = 0;
    uint16_t segments[kMaxSegmentChars] = {};

    void SetFontColour(uint32_t c) {
        fontColourSet = true;
        fontColour = c;
    }
};

// What a codec asks the window to open.
struct cmcEditRequest {
    enum Kind : uint8_t {
        kSelectionPopup,      // the choice list `list`, items of key `itemKey`
        kCodeSelectionPopup,  // the model's own selection popup over `list`
        kInPlaceEditor,       // an editor on `text` with the given selection
        kSegmentEditor,       // the segment editor window on `text` (editing form of a name)
    };
    Kind kind = kSelectionPopup;
    std::string_view list;
    int32_t itemKey = Flex0;
    std::string_view text;
    int32_t selectionStart = 0;
    int32_t selectionLength = 0;
};

class cmcCellCapsule {
  public:
    // Key codes.
    static constexpr int32_t kKeyNone = 0;  // evaluate only
    static constexpr int32_t kKeyBackspace = 8;
    static constexpr int32_t kKeyEnter = 13;
    static constexpr int32_t kKeySpace = 32;
    static constexpr int32_t kKeyEnterAlt = 256;  // taken as Enter
    // Answer states.
    static constexpr uint8_t kAnswerText = 1;
    static constexpr uint8_t kAnswerChoice = 2;
    // Result bits: marks drawn at the cell's edge.
    static constexpr uint8_t kMarkBit2 = 0x04;
    static constexpr uint8_t kMarkBit3 = 0x08;

    using ChangeCallback = void (*)(void* data, cmcCellCapsule& capsule, uint32_t changeBits);
    using EditCallback = void (*)(void* data, cmcCellCapsule& capsule,
                                  const cmcEditRequest& request);

    struct RowRange {
        bool set = false;
        int32_t first = 0;
        int32_t last = 0;
    };
    struct Redirect {
        int32_t key = CL_Count;
        int32_t keyCode = 0;
    };

    cmcCellCapsule* answerSource = nullptr;  // the capsule of the popup whose item was chosen
    void* ownerView = nullptr;               // the asking sheet or grid; none: not interactive
    cmcCellObj* cell = nullptr;
    cmcCellCanvas* canvas = nullptr;  // set while the cell is drawn
    int32_t keyCode = kKeyNone;
    int32_t command = 0;  // 0, or a popup-menu key from 68 to 76
    std::string enteredText;
    std::string displayText;  // set by the handler
    uint8_t resultBits = 0;
    uint8_t markPosition = 0;  // 1 left edge, 3 right edge, 0 by alignment
    uint8_t answerState = 0;   // kAnswerText or kAnswerChoice
    Redirect redirect;
    int32_t servedCategory = CT_Count;
    int32_t servedKey = CL_Count;
    int32_t servedArgument = 0;
    RowRange selection;                // rows selected in the sheet
    RowRange newSelection;             // rows a list command wants selected next
    int32_t editorSelectionStart = 0;  // in characters, for an in-place editor
    int32_t editorSelectionLength = 0;
    int8_t textAlign = -1;  // set by a codec: 0 left, 2 right; -1 the cell's own
    ChangeCallback changeCallback = nullptr;
    void* changeData = nullptr;
    EditCallback editCallback = nullptr;
    void* editData = nullptr;

    // Enter, with the alternative code folded in.
    int32_t Key() const { return keyCode == kKeyEnterAlt ? kKeyEnter : keyCode; }
    bool Interactive() const { return ownerView != nullptr; }

    // Hands a request to the window; false when nobody listens.
    bool RequestEdit(const cmcEditRequest& request) {
        if (!editCallback) return false;
        editCallback(editData, *this, request);
        return true;
    }
    void NotifyChange(uint32_t changeBits) {
        if (changeCallback) changeCallback(changeData, *this, changeBits);
    }
};
