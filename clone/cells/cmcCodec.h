#pragma once
// Value codecs: each turns one stored value into the text a cell shows and the user's input
// back into a stored value. They all follow one protocol, so that a sheet treats every data
// cell alike:
//
//   changed = codec(capsule, value..., parameters..., result)
//
// - display: the codec sets the capsule's display text (and, where it says so, the text
//   alignment and the canvas's font colour or segment patterns);
// - input: with answer state 1 the capsule's entered text is taken, with answer state 2 the
//   answer source's chosen item; an entry that gives no valid value changes nothing;
// - keys (only with an owner view): Space and Backspace step, Enter or a typed character
//   open an editor. The result byte becomes 2 when the sheet is to open its in-place editor on
//   the display text with the capsule's editor selection, 1 when the codec had a window opened
//   through the capsule's edit callback or swallowed the key;
// - the return value is true when the value changed; only then does the caller store it.
//
// Codecs hold no state: every call starts from the value it is given. The display path (key
// code 0, no answer) allocates nothing beyond the capsule's display text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "clone/cells/cmcCellCapsule.h"
#include "clone/cells/cmcCellNames.h"

namespace cmcCodec {

constexpr uint32_t kOlive = 0x008080;

// Choice lists the codecs use.
inline constexpr std::string_view kListUserSetEnable = "GI_Sheet_Sel_UserSetEnable";
inline constexpr std::string_view kListCTone = "GI_Sheet_Sel_Mch_CTone";
inline constexpr std::string_view kListScramCode = "GI_Sheet_Sel_Mch_ScramCode";
inline constexpr std::string_view kTextTimerOff = "GI_AppInd_TimerOff";
inline constexpr std::string_view kHelpCtcssNames = "GI_AppItem_Ctcss";

// ---- choice ---------------------------------------------------------------------------------
enum class ChoiceForm {
    kList,        // an answer that is not a list item is ignored and nothing is shown
    kListShown,   // the same, but the value is shown as usual then
    kCodeSelect,  // shows nothing, never steps; Enter opens the model's code-selection popup
};
bool Choice(cmcCellCapsule& cap, int32_t& value, std::string_view list, uint8_t& result,
            ChoiceForm form = ChoiceForm::kList, int32_t itemKey = Flex0);

// Bit n of a byte area, most significant bit first (bit 7 - n mod 8 of byte n / 8), through the
// choice list GI_Sheet_Sel_UserSetEnable. A bit beyond the area changes and shows nothing.
bool BitChoice(cmcCellCapsule& cap, uint8_t* area, size_t length, int bit, uint8_t& result);

// ---- integer --------------------------------------------------------------------------------
struct IntParams {
    int32_t min = 0;
    int32_t max = 255;
    int32_t offset = 0;  // shown value = stored value + offset
    int32_t step = 1;
    bool finalClamp = false;
    const char* fixedText = nullptr;  // shown instead of the number
    bool threeZeros = false;          // "%3d.000" instead of "%d"

    static IntParams UnsignedByte() { return {0, 255}; }
    static IntParams SignedByte() { return {-128, 127}; }
    static IntParams Range(int32_t min, int32_t max) { return {min, max}; }
};
bool Integer(cmcCellCapsule& cap, int32_t& value, const IntParams& p, uint8_t& result);

// ---- decimal --------------------------------------------------------------------------------
struct DecParams {
    int stored = 0;  // the value is in units of 10^-stored
    int shown = 0;   // decimals shown
    double min = 0;
    double max = 0;
    int32_t step = 1;  // in stored units
    int dropZeros = 0;
    bool stepKeys = true;
    bool enterClears = false;
};
bool Decimal(cmcCellCapsule& cap, int32_t& value, const DecParams& p, uint8_t& result);

// ---- timer ----------------------------------------------------------------------------------
struct TimerParams {
    int32_t unitsPerSecond = 1;
    int32_t min = 0;
    int32_t max = 255;
    bool zeroIsOff = false;
    int dropZeros = 0;
    bool tens = false;  // the form of CL_Mch_Time: entered and shown in tens

    // The byte-wide timer: units and the off rule from the caller, 0 to 255.
    static TimerParams Byte(int32_t unitsPerSecond, bool zeroIsOff = false) {
        return {unitsPerSecond, 0, 255, zeroIsOff, 0, false};
    }
};
// The timer table by cell key; false for a key that has no timer.
bool TimerParamsOf(int32_t key, TimerParams* p);
bool Timer(cmcCellCapsule& cap, int32_t& value, const TimerParams& p, uint8_t& result);
// By the table: a key without a timer shows nothing and changes nothing.
bool Timer(cmcCellCapsule& cap, int32_t& value, int32_t key, uint8_t& result);

// ---- frequency ------------------------------------------------------------------------------
struct FreqChannel {
    int32_t rx = 0;  // hertz
    int32_t tx = 0;
    bool hasValue = false;  // the channel has a receive frequency
    bool txInhibit = false;
};
constexpr int32_t kMaxEnteredFrequency = 520000000;
constexpr int32_t kMaxFrequency = 799999950;
// The frequency put on the channel raster, or -1 when no raster frequency lies within the
// entry's precision (fine: 1250 Hz steps, multiples of 5000 or 6250).
int32_t OnRaster(int64_t hertz, bool fine = false);
bool Frequency(cmcCellCapsule& cap, FreqChannel& ch, bool transmit, int32_t duplexOffset,
               uint8_t& result);

// ---- tone squelch ---------------------------------------------------------------------------
struct ToneSetting {
    static constexpr uint8_t kOn = 1, kDigital = 2, kInverted = 4;
    uint8_t flags = 0;
    uint16_t tone = 0;  // tone number
    uint16_t code = 0;  // three octal digits in bits 8-6, 5-3, 2-0
    bool operator==(const ToneSetting&) const = default;
};
// The list of standard digital codes (items of key FlexDtcs, the code as their value).
inline constexpr std::string_view kListDtcs = "GI_Sheet_Sel_Mch_Dtcs";
constexpr int32_t kToneListOff = 52;
constexpr int32_t kToneListDigital = 53;
// Tone squelch: shows the tone's name or the digital code ("023N", "754i"); takes a tone from
// GI_Sheet_Sel_Mch_CTone (52: off), a code from GI_Sheet_Sel_Mch_Dtcs, an entered code of three
// octal digits with "I" or "N", or the unique beginning of a tone name of the help overlay's
// GI_AppItem_Ctcss; Space and Backspace invert a digital code.
bool Tone(cmcCellCapsule& cap, ToneSetting& rx, ToneSetting& tx, bool transmit, uint8_t& result);

// ---- code digits ----------------------------------------------------------------------------
// A signalling code: one character per byte ("0"-"9", "A"-"D", "*", "#"), with a count byte.
bool SignalCode(cmcCellCapsule& cap, uint8_t* chars, size_t length, uint8_t& count,
                uint8_t& result);
// A digit code of n digits, one digit value (0 to 15) per byte.
bool DigitCode(cmcCellCapsule& cap, uint8_t* digits, size_t n, bool letters, uint8_t& result);

// ---- scrambler code, run time, texts --------------------------------------------------------
bool ScramblerCode(cmcCellCapsule& cap, int32_t& value, uint8_t& result);
constexpr int32_t kMaxRunTime = 1439999;  // 999:23:59 in minutes
bool RunTime(cmcCellCapsule& cap, int32_t& minutes, bool editable, uint8_t& result);
bool FixedText(cmcCellCapsule& cap, uint8_t* bytes, size_t n, uint8_t& result);
// A name of n bytes in the radio's character set (cmcSegment.h). userPatterns: the 32 bytes of
// the user-defined characters (image offset 480), or nullptr.
bool SegmentText(cmcCellCapsule& cap, uint8_t* bytes, size_t n, bool zeroTerminated,
                 const uint8_t* userPatterns, uint8_t& result);

// ---- read-only ------------------------------------------------------------------------------
// Marks the cell read-only: olive when drawn, typed keys 1 to 126 swallowed.
void ReadOnly(cmcCellCapsule& cap, uint8_t& result);

// Common text filtering: keeps decimal digits and the characters of extra.
std::string Filter(std::string_view text, std::string_view extra);
// Removes up to n final "0" characters; removing a "." ends the trimming.
void DropZeros(std::string& text, int n);

}  // namespace cmcCodec
