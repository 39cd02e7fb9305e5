/*
 * Turns stored settings into a cell's text, and turns the cell's answers and keys back into
 * settings, with one function per kind of value. Each public function works in the same order. It
 * first applies the capsule's pending answer, which is either typed text in enteredText or a
 * chosen item in answerSource. It then writes cap.displayText from the value and, when the capsule
 * is interactive, reacts to cap.Key() by stepping the value, opening an in-place editor or posting
 * a cmcEditRequest. The return value says whether the stored value changed; result becomes 2 when
 * the editor opens on displayText and 1 when a request is posted. In Choice, Integer, Decimal,
 * Timer and ScramblerCode the text is written before the key is handled, so a step key's new value
 * is not in that call's text.
 */
#include "clone/cells/cmcCodec.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "clone/cells/cmcCellObj.h"
#include "clone/cells/cmcFCache.h"
#include "clone/cells/cmcSegment.h"
#include "clone/text/cmcGTex.h"

namespace cmcCodec {
namespace {

using Cap = cmcCellCapsule;

// Filtered entries are cut to this many characters before parsing, so "1234567890" is read as
// 123456789.
constexpr size_t kCut = 9;

bool IsDigit(int32_t k) {
    return k >= '0' && k <= '9';
}

bool IsHexLetter(int32_t k) {
    return (k >= 'a' && k <= 'f') || (k >= 'A' && k <= 'F');
}

bool IsPrintableKey(int32_t k) {
    return k > ' ' && k < 127;
}

void Cut(std::string& t) {
    if (t.size() > kCut) t.resize(kCut);
}

// A decimal number in the whole text (digits, one "." and a leading "-"); independent of the
// process locale.
bool ParseNumber(std::string_view t, double* out) {
    // from_chars reads the longest leading number and its end position is not checked, so "12.5.3"
    // gives 12.5. It takes a leading "-" but not "+", and isfinite refuses infinities.
    if (t.empty()) return false;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), *out);
    return r.ec == std::errc() && std::isfinite(*out);
}

// The typed character becomes the editor's text, with the caret behind it.
void OpenTyped(Cap& cap, int32_t key, uint8_t& result) {
    // The editor starts with just the typed character, so the first key typed on a value replaces
    // the old text instead of adding to it.
    cap.displayText.assign(1, static_cast<char>(key));
    cap.editorSelectionStart = 1;
    cap.editorSelectionLength = 0;
    result = 2;
}

// The editor opens on the display text, all of it selected.
void OpenEditor(Cap& cap, uint8_t& result) {
    cap.editorSelectionStart = 0;
    cap.editorSelectionLength = static_cast<int32_t>(cap.displayText.size());
    result = 2;
}

// For "145.500" the caret lands at 4, just after the point; without a point it goes to the end.
void OpenCaretAfterPoint(Cap& cap, uint8_t& result) {
    const size_t dot = cap.displayText.find('.');
    cap.editorSelectionStart =
        static_cast<int32_t>(dot == std::string::npos ? cap.displayText.size() : dot + 1);
    cap.editorSelectionLength = 0;
    result = 2;
}

template <typename... Args>
void Format(Cap& cap, const char* format, Args... args) {
    // snprintf returns the untruncated length, so n is clamped to 63 to stay inside buf; a
    // negative error result leaves the text empty.
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, format, args...);
    cap.displayText.assign(buf, static_cast<size_t>(std::clamp(n, 0, int(sizeof buf) - 1)));
}

int64_t Pow10(int n) {
    int64_t p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

// Leaving the range on either side jumps to the opposite end instead of wrapping by the overshoot.
// With 0 to 255, both 256 and 300 give 0, and -1 gives 255.
int64_t Wrap(int64_t v, int64_t min, int64_t max) {
    if (v > max) return min;
    if (v < min) return max;
    return v;
}

// The text of a chosen item: its label, else its display text.
bool ChosenText(const Cap& cap, std::string_view* text) {
    // Only a list-choice answer that has a cell counts; the item's label takes precedence over its
    // display text.
    if (cap.answerState != Cap::kAnswerChoice || !cap.answerSource || !cap.answerSource->cell) {
        return false;
    }
    const cmcCellObj& item = *cap.answerSource->cell;
    *text = item.label ? std::string_view(*item.label) : std::string_view(item.displayText);
    return true;
}

// The chosen cell must carry itemKey, so a choice made in another list is not taken for this
// value.
bool ChosenItem(const Cap& cap, int32_t itemKey, int32_t* value) {
    if (!cap.answerSource || !cap.answerSource->cell) return false;
    const cmcCellObj& item = *cap.answerSource->cell;
    if (item.key != itemKey || cap.answerState != Cap::kAnswerChoice) return false;
    *value = item.argument;
    return true;
}

bool Blank(std::string_view t) {
    return std::all_of(t.begin(), t.end(), [](char c) { return c == ' ' || c == '\t'; });
}

}  // namespace

// Keeps digits plus the characters in extra, in order: Filter("-1,5 kHz", ".-") gives "-15".
std::string Filter(std::string_view text, std::string_view extra) {
    std::string out;
    for (char c : text) {
        if ((c >= '0' && c <= '9') || extra.find(c) != std::string_view::npos) out += c;
    }
    return out;
}

// Removes at most n trailing zeros, then a bare trailing point. "12.000" gives "12" with n 3 and
// "12.0" with n 2, and "1.50" with n 1 gives "1.5". A point is dropped whenever it comes last,
// even with n 0.
void DropZeros(std::string& text, int n) {
    while (!text.empty()) {
        if (text.back() == '.') {
            text.pop_back();
            return;
        }
        if (text.back() != '0' || n <= 0) return;
        text.pop_back();
        --n;
    }
}

// ---- choice ---------------------------------------------------------------------------------

bool Choice(Cap& cap, int32_t& value, std::string_view list, uint8_t& result, ChoiceForm form,
            int32_t itemKey) {
    // A matching chosen item wins. Any other pending choice was not meant for this value, so only
    // the kListShown form goes on to show the value and handle keys.
    if (cap.answerSource) {
        if (int32_t chosen; ChosenItem(cap, itemKey, &chosen)) {
            value = chosen;
            return true;
        }
        if (form != ChoiceForm::kListShown) return false;
    }
    // The code-select form writes no display text here and reacts only to Enter.
    if (form == ChoiceForm::kCodeSelect) {
        if (cap.Interactive() && cap.Key() == Cap::kKeyEnter) {
            cmcEditRequest r;
            r.kind = cmcEditRequest::kCodeSelectionPopup;
            r.list = list;
            r.itemKey = itemKey;
            cap.RequestEdit(r);
            result = 1;
        }
        return false;
    }
    auto& cache = cmcFCache::Instance();
    cap.displayText = cache.Text(list, itemKey, value);
    if (!cap.Interactive()) return false;
    switch (cap.Key()) {
        case Cap::kKeySpace:
            // Space and Backspace move to the next and previous entry in the order cmcFCache::Step
            // uses. They report a change without comparing the old and new values.
            value = cache.Step(list, itemKey, value, +1);
            return true;
        case Cap::kKeyBackspace:
            value = cache.Step(list, itemKey, value, -1);
            return true;
        case Cap::kKeyEnter: {
            cmcEditRequest r;
            r.kind = cmcEditRequest::kSelectionPopup;
            r.list = list;
            r.itemKey = itemKey;
            cap.RequestEdit(r);
            result = 1;
            return false;
        }
        default:
            return false;
    }
}

// Bits count from the high bit of byte 0: bit 0 is 0x80 of area[0], and bit 9 is 0x40 of area[1].
// A bit beyond length bytes is refused.
bool BitChoice(Cap& cap, uint8_t* area, size_t length, int bit, uint8_t& result) {
    if (!area || bit < 0 || static_cast<size_t>(bit / 8) >= length) return false;
    uint8_t& byte = area[bit / 8];
    const auto mask = static_cast<uint8_t>(0x80u >> (bit % 8));
    int32_t v = (byte & mask) ? 1 : 0;
    // The byte is rewritten only when Choice reports a new value.
    if (!Choice(cap, v, kListUserSetEnable, result)) return false;
    byte = v ? (byte | mask) : (byte & ~mask);
    return true;
}

// ---- integer --------------------------------------------------------------------------------

bool Integer(Cap& cap, int32_t& value, const IntParams& p, uint8_t& result) {
    const int64_t step = p.step > 0 ? p.step : 1;
    bool changed = false;
    if (cap.answerState == Cap::kAnswerText) {
        std::string t = Filter(cap.enteredText, ".-");
        Cut(t);
        if (double d; ParseNumber(t, &d)) {
            // Typed numbers are in displayed units, so the offset is removed and the result is
            // rounded to a multiple of step before clamping. With offset 1 and step 5, "13" gives
            // 12; 12/5 = 2.4 rounds to 2, so the value is 10.
            d -= p.offset;
            if (step != 1)
                d = std::round(d / static_cast<double>(step)) * static_cast<double>(step);
            value = static_cast<int32_t>(std::clamp<double>(d, p.min, p.max));
            changed = true;
        }
    }
    if (p.fixedText) {
        cap.displayText.assign(p.fixedText);
    } else {
        // threeZeros right-aligns the number in three places and appends ".000", so 5 shows as "
        // 5.000".
        Format(cap, p.threeZeros ? "%3lld.000" : "%lld",
               static_cast<long long>(static_cast<int64_t>(value) + p.offset));
    }
    if (cap.Interactive()) {
        const int32_t k = cap.Key();
        if (k == Cap::kKeySpace || k == Cap::kKeyBackspace) {
            int64_t v = static_cast<int64_t>(value) + (k == Cap::kKeySpace ? step : -step);
            v = Wrap(v, p.min, p.max);
            // After wrapping, the value is cut toward zero to a multiple of step, so with step 5 a
            // wrap to a max of 253 becomes 250.
            value = static_cast<int32_t>(v / step * step);
            changed = true;
        } else if (IsDigit(k) || (k == '-' && p.min < 0)) {
            OpenTyped(cap, k, result);
        } else if (k == Cap::kKeyEnter) {
            OpenEditor(cap, result);
        }
    }
    // finalClamp also corrects a value that arrived out of range with no answer or key.
    if (p.finalClamp) {
        const int32_t limited = std::clamp(value, p.min, p.max);
        if (limited != value) {
            value = limited;
            changed = true;
        }
    }
    return changed;
}

// ---- decimal --------------------------------------------------------------------------------

namespace {

void FormatDecimal(Cap& cap, int64_t value, const DecParams& p) {
    const int a = std::clamp(p.stored, 0, 9);
    const int b = std::clamp(p.shown, 0, 9);
    const uint64_t magnitude =
        value < 0 ? static_cast<uint64_t>(-value) : static_cast<uint64_t>(value);
    const auto unit = static_cast<uint64_t>(Pow10(a));
    const long long whole = static_cast<long long>(magnitude / unit);
    // The sign goes with the integer part, also when that part is 0.
    char intPart[24];
    std::snprintf(intPart, sizeof intPart, "%s%lld", value < 0 ? "-" : "", whole);
    if (b == 0) {
        Format(cap, "%s", intPart);
    } else {
        // The stored fraction is rescaled to the shown places, truncating when fewer are shown.
        // For value 14550 with 2 places stored and 3 shown, the whole part is 145 and the fraction
        // 50 × 10 = 500, giving "145.500" before DropZeros.
        uint64_t fraction = magnitude % unit;
        if (b >= a) {
            fraction *= static_cast<uint64_t>(Pow10(b - a));
        } else {
            fraction /= static_cast<uint64_t>(Pow10(a - b));
        }
        // %3s right-aligns the integer part, sign included, in three places; %0*llu pads the
        // fraction to b digits, so a fraction of 5 with b 3 prints as 005.
        Format(cap, "%3s.%0*llu", intPart, b, static_cast<unsigned long long>(fraction));
    }
    DropZeros(cap.displayText, p.dropZeros);
}

}  // namespace

bool Decimal(Cap& cap, int32_t& value, const DecParams& p, uint8_t& result) {
    const int64_t step = p.step > 0 ? p.step : 1;
    // p.min and p.max are in displayed units; they are scaled by 10^stored into raw units and
    // rounded.
    const double unit = static_cast<double>(Pow10(std::clamp(p.stored, 0, 9)));
    const int64_t min = std::llround(p.min * unit);
    const int64_t max = std::llround(p.max * unit);
    bool changed = false;
    if (cap.answerState == Cap::kAnswerText) {
        std::string t = Filter(cap.enteredText, ".-");
        Cut(t);
        if (double d; ParseNumber(t, &d)) {
            // The scaled number is held to about ±2^30 so that the rounded value fits in int32
            // before clamping.
            d = std::clamp(d * unit, -1073741826.0, 1073741822.0);
            int64_t v = std::llround(d);
            // The remainder has the sign of v, so this cuts toward zero. With 3 places stored and
            // step 25, "145.51" gives 145510, less 10 gives 145500.
            v -= v % step;
            value = static_cast<int32_t>(std::clamp(v, min, max));
            changed = true;
        }
    }
    FormatDecimal(cap, value, p);
    if (!cap.Interactive()) return changed;
    const int32_t k = cap.Key();
    if (k == '.') {
        OpenCaretAfterPoint(cap, result);
    } else if ((k == Cap::kKeySpace || k == Cap::kKeyBackspace) && p.stepKeys) {
        const int64_t v = static_cast<int64_t>(value) + (k == Cap::kKeySpace ? step : -step);
        value = static_cast<int32_t>(Wrap(v, min, max));
        changed = true;
    } else if (k == Cap::kKeyEnter || k == Cap::kKeySpace) {
        // enterClears makes Enter start from an empty editor, while Space keeps the text.
        if (k == Cap::kKeyEnter && p.enterClears) cap.displayText.clear();
        OpenEditor(cap, result);
    } else if (IsDigit(k) || k == '-') {
        OpenTyped(cap, k, result);
    }
    return changed;
}

// ---- timer ----------------------------------------------------------------------------------

namespace {

struct TimerRow {
    int32_t key;
    TimerParams params;
};

// The fields in order are units per second, min, max, zero shown as off, zeros to drop, and tens,
// which T always leaves false.
constexpr TimerParams T(int32_t u, int32_t min, int32_t max, bool off = false, int drop = 0) {
    return {u, min, max, off, drop, false};
}

// Units of 1000 count milliseconds, 10 tenths and 1 whole seconds; min and max are in those units.
// CL_Mch_Time is the only row that sets tens.
constexpr TimerRow kTimers[] = {
    {CL_Mch_Tot, T(1, 0, 255, true, 1)},
    {CL_Mch_Time, {1, 0, 3200, true, 1, true}},
    {CL_DtmfEn_PttDly, T(1000, 0, 32767)},
    {CL_DtmfEn_FirstDig, T(1000, 0, 32767)},
    {CL_DtmfEn_SpcialDig, T(1000, 0, 32767)},
    {CL_DtmfEn_DigTime, T(1000, 0, 32767)},
    {CL_DtmfEn_InterDig, T(1000, 0, 255)},
    {CL_DtmfDe_Idle, T(1000, 100, 32767)},
    {CL_Timer_ResumeDelay, T(10, 1, 255)},
    {CL_Timer_GroupRevert, T(1000, 0, 10000)},
    {CL_Timer_CtcssScanDelay, T(1000, 200, 5000)},
    {CL_Timer_DtcsScanDelay, T(1000, 0, 5000)},
    {CL_Timer_CdScanDelay, T(1000, 0, 5000)},
    {CL_Timer_PassportScanDelay, T(1000, 0, 5000)},
    {CL_Timer_MsgHoldTime, T(1000, 0, 5000)},
    {CL_Timer_ScanInterval, T(1000, 0, 5000)},
    {CL_Timer_ConvTurnOffCode, T(1000, 0, 600)},
    {CL_Timer_LtrScanDelay, T(1000, 500, 5000)},
    {CL_Timer_DispatchTxTot, T(1, 1, 180)},
    {CL_Timer_PhoneTxTot, T(1, 1, 180)},
    {CL_Timer_BacklightTime, T(1, 1, 180)},
    {CL_Timer_TotPreAlert, T(10, 1, 180)},
    {CL_Timer_TotResetTime, T(10, 1, 180)},
    {CL_Timer_OdometerWrInterval, T(1, 10, 180)},
    {CL_Trunk_HandAckWait, T(1000, 250, 65535)},
    {CL_Trunk_FadeTime, T(1000, 0, 7500)},
    {CL_Trunk_SeleCallTime, T(1, 10, 30)},
    {CL_Trunk_LosCarryRoamStart, T(1, 2, 250)},
    {CL_Trunk_SelSysRoamDelay, T(1, 2, 250)},
    {CL_Trunk_RoamingWait, T(1000, 2000, 65535)},
    {CL_Maker_SqlDelay_ResetTimer, T(1000, 0, 255)},
    {CL_Maker_Sql_SigDetTimer, T(1000, 0, 255)},
    {CL_Maker_Sql_NoiseDetTimer, T(1000, 0, 255)},
    {CL_Maker_Pll_TxFastTimer, T(1000, 0, 255)},
    {CL_Maker_Pll_RxFastTimer, T(1000, 0, 255)},
    {CL_Maker_MuteTimer_Tx, T(1000, 0, 255)},
    {CL_Maker_MuteTimer_Rx, T(1000, 0, 255)},
};

// Filter keeps digits as well as these letters, so "Off" and "of" match, while "10 off" starts
// with '1' and does not.
bool IsOff(std::string_view entered) {
    const std::string o = Filter(entered, "ofOF");
    return o.size() >= 2 && (o[0] == 'o' || o[0] == 'O') && (o[1] == 'f' || o[1] == 'F');
}

}  // namespace

// The first row with the key wins. A key with no row leaves p untouched and returns false, and
// Timer then does nothing.
bool TimerParamsOf(int32_t key, TimerParams* p) {
    for (const auto& row : kTimers) {
        if (row.key == key) {
            *p = row.params;
            return true;
        }
    }
    return false;
}

bool Timer(Cap& cap, int32_t& value, int32_t key, uint8_t& result) {
    TimerParams p;
    if (!TimerParamsOf(key, &p)) return false;
    return Timer(cap, value, p, result);
}

bool Timer(Cap& cap, int32_t& value, const TimerParams& p, uint8_t& result) {
    const int64_t u = p.unitsPerSecond > 0 ? p.unitsPerSecond : 1;
    bool changed = false;
    if (cap.answerState == Cap::kAnswerText) {
        std::string t = Filter(cap.enteredText, ".");
        Cut(t);
        if (p.zeroIsOff && IsOff(cap.enteredText)) {
            value = 0;
            changed = true;
        } else if (double d; ParseNumber(t, &d)) {
            // With tens, the typed number is read in tenths of a second; no minus survives the
            // filter, so typed timers are never negative.
            const double seconds = p.tens ? d * 0.1 : d;
            value = static_cast<int32_t>(
                std::clamp<double>((seconds + 0.0005) * static_cast<double>(u), p.min, p.max));
            changed = true;
        }
    }
    // The off text appears only when no key is being handled; with a key, 0 is formatted as a
    // number.
    if (cap.Key() == Cap::kKeyNone && p.zeroIsOff && value == 0) {
        cap.displayText = cmcFCache::Instance().OverlayText(kTextTimerOff);
    } else {
        if (p.tens) {
            Format(cap, "%3lld0", static_cast<long long>(value * int64_t{10} / u));
        } else {
            // Whole seconds, then thousandths: u 10 with value 15 gives "  1.500".
            Format(cap, "%3lld.%03lld", static_cast<long long>(value / u),
                   static_cast<long long>((value * int64_t{1000} / u) % 1000));
        }
        DropZeros(cap.displayText, p.dropZeros);
    }
    if (!cap.Interactive()) return changed;
    const int32_t k = cap.Key();
    // A step moves one raw unit, not one second, and wraps at the ends.
    if (k == Cap::kKeySpace || k == Cap::kKeyBackspace) {
        value = static_cast<int32_t>(
            Wrap(static_cast<int64_t>(value) + (k == Cap::kKeySpace ? 1 : -1), p.min, p.max));
        changed = true;
    } else if (k == Cap::kKeyEnter) {
        OpenEditor(cap, result);
    } else if (IsDigit(k) || k == '.' || k == 'O' || k == 'o') {
        OpenTyped(cap, k, result);
    }
    return changed;
}

// ---- frequency ------------------------------------------------------------------------------

int32_t OnRaster(int64_t f, bool fine) {
    if (f < 0 || f > kMaxFrequency) return -1;
    int64_t c = 1;
    for (int64_t d : {100000, 10000, 1000, 100, 10}) {
        if (f % d == 0) {
            c = d;
            break;
        }
    }
    const int64_t step = fine ? 1250 : 625;
    const int64_t multiple = fine ? 5000 : 2500;
    // Candidates start at f rounded down to 100 kHz, which keeps them on both step grids.
    for (int64_t candidate = f / 100000 * 100000; candidate < f + c; candidate += step) {
        if (candidate >= f && (candidate % multiple == 0 || candidate % 6250 == 0)) {
            return static_cast<int32_t>(candidate);
        }
    }
    return -1;
}

namespace {

void FormatFrequency(Cap& cap, int32_t hertz) {
    const int32_t f = std::clamp(hertz, 0, kMaxFrequency);
    // Hertz are shown as MHz with six places: 145512500 becomes "145.512500".
    Format(cap, "%d.%06d", f / 1000000, f % 1000000);
}

}  // namespace

bool Frequency(Cap& cap, FreqChannel& ch, bool transmit, int32_t duplexOffset, uint8_t& result) {
    bool changed = false;
    if (cap.answerState == Cap::kAnswerText) {
        std::string t = Filter(cap.enteredText, ".");
        Cut(t);
        double mhz = 0;
        if (ParseNumber(t, &mhz)) {
            // Megahertz are turned into hertz rounded to the nearest unit, clamped to
            // kMaxEnteredFrequency, then snapped to the raster. Zero and entries that cannot be
            // snapped are ignored.
            const auto f = static_cast<int64_t>(
                std::clamp(mhz * 1e6 + 0.5, 0.0, double(kMaxEnteredFrequency)));
            const int32_t r = OnRaster(f);
            if (r > 0) {
                changed = true;
                if (transmit) {
                    ch.tx = r;
                } else {
                    // Whether transmit followed receive is noted before rx changes, so an equal
                    // pair stays equal.
                    const bool followed = ch.tx == ch.rx;
                    ch.rx = r;
                    if (!ch.hasValue) {
                        // The first receive frequency on an empty channel also sets transmit to rx
                        // plus the duplex offset, less 2 MHz from 470 MHz up. A target that cannot
                        // be snapped is kept as computed.
                        const int64_t offset =
                            r >= 470000000 ? int64_t{duplexOffset} - 2000000 : duplexOffset;
                        const int64_t target = std::clamp<int64_t>(r + offset, 0, kMaxFrequency);
                        const int32_t onRaster = OnRaster(target);
                        ch.tx = onRaster >= 0 ? onRaster : static_cast<int32_t>(target);
                        ch.hasValue = true;
                    } else if (followed) {
                        ch.tx = r;
                    }
                }
            }
        }
    }
    const int32_t own = transmit ? ch.tx : ch.rx;
    if (!ch.hasValue) {
        cap.displayText.clear();
    } else if (transmit && ch.tx == ch.rx) {
        cap.displayText.assign("<-");
        cap.textAlign = 0;
    } else {
        FormatFrequency(cap, own);
        cap.textAlign = 2;
    }
    if (transmit && ch.txInhibit && cap.canvas) cap.canvas->SetFontColour(kOlive);
    if (!cap.Interactive()) return changed;
    const int32_t k = cap.Key();
    // Editing opens on the number, even when the cell showed "<-".
    if (k == Cap::kKeyEnter || k == Cap::kKeySpace || k == Cap::kKeyBackspace || k == '.') {
        if (ch.hasValue) {
            FormatFrequency(cap, own);
        } else {
            cap.displayText.clear();
        }
        if (k == '.') {
            if (cap.displayText.empty()) cap.displayText.push_back('.');
            OpenCaretAfterPoint(cap, result);
        } else {
            OpenEditor(cap, result);
        }
    } else if (k == '=' && transmit) {
        if (ch.hasValue) {
            FormatFrequency(cap, ch.rx);
        } else {
            cap.displayText.clear();
        }
        OpenEditor(cap, result);
    } else if (IsDigit(k)) {
        OpenTyped(cap, k, result);
    }
    return changed;
}

// ---- tone -----------------------------------------------------------------------------------

namespace {

// The tone names of the help overlay's list, in tone-number order.
const std::vector<std::string>& ToneNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (int n = 0;; ++n) {
            const std::string line = HelpGTex().GetText(std::string(kHelpCtcssNames), n);
            if (!line.empty() && line[0] == '#') break;
            std::string_view rest = line;
            while (true) {
                const size_t comma = rest.find(',');
                std::string_view name = rest.substr(0, comma);
                while (!name.empty() && (name.front() == ' ' || name.front() == '\t'))
                    name.remove_prefix(1);
                while (!name.empty() &&
                       (name.back() == ' ' || name.back() == '\t' || name.back() == '\r'))
                    name.remove_suffix(1);
                if (!name.empty()) out.emplace_back(name);
                if (comma == std::string_view::npos) break;
                rest.remove_prefix(comma + 1);
            }
        }
        return out;
    }();
    return names;
}

bool ParseDigitalCode(std::string_view t, ToneSetting* s) {
    if (t.size() != 3 && t.size() != 4) return false;
    for (int i = 0; i < 3; ++i) {
        if (t[i] < '0' || t[i] > '7') return false;
    }
    bool inverted = false;
    if (t.size() == 4) {
        if (t[3] == 'I' || t[3] == 'i') {
            inverted = true;
        } else if (t[3] != 'N' && t[3] != 'n') {
            return false;
        }
    }
    s->code = static_cast<uint16_t>((t[0] - '0') << 6 | (t[1] - '0') << 3 | (t[2] - '0'));
    s->flags = static_cast<uint8_t>(ToneSetting::kOn | ToneSetting::kDigital |
                                    (inverted ? ToneSetting::kInverted : 0));
    return true;
}

// The tone number of an entered name: the first name that begins with the text, taken when it
// is the only one or when the text has more than one character.
bool LookUpTone(std::string_view t, uint16_t* tone) {
    const auto& names = ToneNames();
    int first = -1;
    int matches = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        // An empty text would match every name; Tone refuses empty text before calling.
        if (std::string_view(names[i]).starts_with(t)) {
            if (first < 0) first = static_cast<int>(i);
            ++matches;
        }
    }
    if (matches == 1 || (matches > 1 && t.size() > 1)) {
        *tone = static_cast<uint16_t>(first);
        return true;
    }
    return false;
}

}  // namespace

bool Tone(Cap& cap, ToneSetting& rx, ToneSetting& tx, bool transmit, uint8_t& result) {
    ToneSetting& own = transmit ? tx : rx;
    // This is compared before any change, so a receive edit carries over to transmit only when the
    // two were equal.
    const bool followed = rx == tx;
    ToneSetting next = own;
    bool changed = false;
    int32_t chosen = 0;
    if (ChosenItem(cap, Flex0, &chosen)) {
        // kToneListOff is the list's off item: it clears kOn and kDigital and resets tone to 0.
        // Indices below it are analog tones.
        if (chosen == kToneListOff) {
            next.flags =
                static_cast<uint8_t>(next.flags & ~(ToneSetting::kOn | ToneSetting::kDigital));
            next.tone = 0;
            changed = true;
        } else if (chosen >= 0 && chosen < kToneListOff) {
            next.tone = static_cast<uint16_t>(chosen);
            next.flags =
                static_cast<uint8_t>((next.flags | ToneSetting::kOn) & ~ToneSetting::kDigital);
            changed = true;
        }
    } else if (ChosenItem(cap, FlexDtcs, &chosen) && chosen >= 0 && chosen < 512) {
        // A code from the list of standard codes: digital, keeping the inversion.
        next.code = static_cast<uint16_t>(chosen);
        next.flags = static_cast<uint8_t>(ToneSetting::kOn | ToneSetting::kDigital |
                                          (next.flags & ToneSetting::kInverted));
        changed = true;
    } else if (cap.answerState == Cap::kAnswerText) {
        std::string_view t = cap.enteredText;
        while (!t.empty() && static_cast<unsigned char>(t.front()) <= ' ') t.remove_prefix(1);
        while (!t.empty() && static_cast<unsigned char>(t.back()) <= ' ') t.remove_suffix(1);
        // A code is tried before a name, so "023" is read as a digital code even if some tone name
        // begins with those digits.
        if (ParseDigitalCode(t, &next)) {
            changed = true;
        } else if (uint16_t tone; !t.empty() && LookUpTone(t, &tone)) {
            next.tone = tone;
            // A named tone replaces all flags with kOn, which clears digital and inversion.
            next.flags = ToneSetting::kOn;
            changed = true;
        }
    }
    const int32_t k = cap.Key();
    // Space and Backspace toggle inversion only for a digital code that is on; for analog tones
    // they do nothing here.
    if (cap.Interactive() && (k == Cap::kKeySpace || k == Cap::kKeyBackspace) &&
        (next.flags & (ToneSetting::kOn | ToneSetting::kDigital)) ==
            (ToneSetting::kOn | ToneSetting::kDigital)) {
        next.flags ^= ToneSetting::kInverted;
        changed = true;
    }
    if (changed) {
        own = next;
        if (!transmit && followed) tx = rx;
    }

    const ToneSetting& shown = transmit ? tx : rx;
    if (transmit && rx == tx) {
        cap.displayText.assign("<-");
        cap.textAlign = 0;
    } else {
        cap.textAlign = 2;
        if ((shown.flags & (ToneSetting::kOn | ToneSetting::kDigital)) ==
            (ToneSetting::kOn | ToneSetting::kDigital)) {
            Format(cap, "%d%d%d%c", (shown.code >> 6) & 7, (shown.code >> 3) & 7, shown.code & 7,
                   (shown.flags & ToneSetting::kInverted) ? 'i' : 'N');
        } else {
            // An analog tone shows its list text; a setting that is off shows the off item's text.
            const int32_t v = (shown.flags & ToneSetting::kOn) ? shown.tone : kToneListOff;
            cap.displayText = cmcFCache::Instance().Text(kListCTone, Flex0, v);
        }
    }
    if (!cap.Interactive()) return changed;
    if (k == Cap::kKeyEnter) {
        cmcEditRequest r;
        r.kind = cmcEditRequest::kSelectionPopup;
        r.list = kListCTone;
        cap.RequestEdit(r);
        result = 1;
    } else if (IsPrintableKey(k)) {
        OpenTyped(cap, k, result);
    }
    return changed;
}

// ---- code digits ----------------------------------------------------------------------------

bool SignalCode(Cap& cap, uint8_t* chars, size_t length, uint8_t& count, uint8_t& result) {
    bool changed = false;
    if (cap.answerState == Cap::kAnswerText) {
        std::string t = Filter(cap.enteredText, "abcdefABCDEF*#");
        // A blank entry clears the code; an entry with nothing usable in it is refused.
        if (!t.empty() || Blank(cap.enteredText)) {
            if (t.size() > length) t.resize(length);
            for (size_t i = 0; i < length; ++i) {
                char c = i < t.size() ? t[i] : ' ';
                if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
                // E and F are stored as '*' and '#': "12e#" into 8 places gives "12*#" plus four
                // spaces, with count 4.
                if (c == 'E') c = '*';
                if (c == 'F') c = '#';
                chars[i] = static_cast<uint8_t>(c);
            }
            count = static_cast<uint8_t>(t.size());
            changed = true;
        }
    }
    // Only the first count characters are shown, and any outside printable ASCII shows as a blank.
    const size_t n = std::min<size_t>(count, length);
    cap.displayText.assign(n, ' ');
    for (size_t i = 0; i < n; ++i) {
        if (chars[i] >= ' ' && chars[i] < 127) cap.displayText[i] = static_cast<char>(chars[i]);
    }
    if (!cap.Interactive()) return changed;
    const int32_t k = cap.Key();
    if (k == Cap::kKeyEnter || k == Cap::kKeySpace || k == Cap::kKeyBackspace) {
        OpenEditor(cap, result);
    } else if (IsDigit(k) || IsHexLetter(k) || k == '*' || k == '#') {
        OpenTyped(cap, k, result);
    }
    return changed;
}

bool DigitCode(Cap& cap, uint8_t* digits, size_t n, bool letters, uint8_t& result) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    bool changed = false;
    if (cap.answerState == Cap::kAnswerText) {
        std::string t = Filter(cap.enteredText, letters ? "abcdefABCDEF" : "");
        if (!t.empty()) {
            // Each byte holds a digit value from 0 to 15. Short entries get leading zeros and long
            // ones keep their first n digits: with n 4, "12" gives 0,0,1,2 and "123456" gives
            // 1,2,3,4.
            if (t.size() < n) t.insert(0, n - t.size(), '0');
            t.resize(n);
            for (size_t i = 0; i < n; ++i) {
                const char c = t[i];
                digits[i] = static_cast<uint8_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
            }
            changed = true;
        }
    }
    // Values of 16 and above show as '?'.
    cap.displayText.assign(n, '?');
    for (size_t i = 0; i < n; ++i) {
        if (digits[i] < 16) cap.displayText[i] = kDigits[digits[i]];
    }
    if (!cap.Interactive()) return changed;
    const int32_t k = cap.Key();
    if (k == Cap::kKeyEnter || k == Cap::kKeySpace || k == Cap::kKeyBackspace) {
        OpenEditor(cap, result);
    } else if (IsDigit(k) || (letters && IsHexLetter(k))) {
        OpenTyped(cap, k, result);
    }
    return changed;
}

// ---- scrambler code -------------------------------------------------------------------------

bool ScramblerCode(Cap& cap, int32_t& value, uint8_t& result) {
    bool changed = false;
    if (int32_t chosen; ChosenItem(cap, Flex0, &chosen)) {
        // The first list item sets 0, which shows as "Inv". Any other item opens an in-place
        // editor on the current number, all selected, and leaves the value to the typed answer.
        if (chosen == 0) {
            value = 0;
            return true;
        }
        // The second item asks for a number: the sheet opens its editor on the current one.
        char buf[16];
        const int len = std::snprintf(buf, sizeof buf, "%d", value);
        cmcEditRequest r;
        r.kind = cmcEditRequest::kInPlaceEditor;
        r.text = std::string_view(buf, static_cast<size_t>(len));
        r.selectionStart = 0;
        r.selectionLength = len;
        cap.RequestEdit(r);
        return false;
    }
    if (cap.answerState == Cap::kAnswerText) {
        std::string_view t = cap.enteredText;
        while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
        while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
        // "inv" in any case sets 0. Otherwise the digits are taken, at most nine, and capped at
        // 255: "3 7" gives 37.
        if (t.size() == 3 && (t[0] | 0x20) == 'i' && (t[1] | 0x20) == 'n' && (t[2] | 0x20) == 'v') {
            value = 0;
            changed = true;
        } else if (std::string d = Filter(t, ""); !d.empty()) {
            d.resize(std::min<size_t>(d.size(), kCut));
            int64_t v = 0;
            for (char c : d) v = v * 10 + (c - '0');
            value = static_cast<int32_t>(std::min<int64_t>(v, 255));
            changed = true;
        }
    }
    if (value == 0) {
        cap.displayText.assign("Inv");
    } else {
        Format(cap, "%d", value);
    }
    if (!cap.Interactive()) return changed;
    const int32_t k = cap.Key();
    if (k == Cap::kKeySpace || k == Cap::kKeyBackspace) {
        // The wrap runs over 0..255, so 0 ("Inv") sits between 255 and 1.
        value = static_cast<int32_t>(Wrap(int64_t{value} + (k == Cap::kKeySpace ? 1 : -1), 0, 255));
        changed = true;
    } else if (k == Cap::kKeyEnter) {
        cmcEditRequest r;
        r.kind = cmcEditRequest::kSelectionPopup;
        r.list = kListScramCode;
        cap.RequestEdit(r);
        result = 1;
    } else if (IsDigit(k) || k == '.' || k == 'I' || k == 'i') {
        OpenTyped(cap, k, result);
    }
    return changed;
}

// ---- run time -------------------------------------------------------------------------------

namespace {

bool ParseRunTime(std::string_view t, int32_t* minutes) {
    if (t.size() > std::string_view("ddd:hh:mm").size()) return false;
    int64_t fields[3];
    for (int i = 0; i < 3; ++i) {
        const size_t colon = t.find(':');
        const std::string_view f = t.substr(0, colon);
        // The first two fields must end at a colon and the last must not, so exactly two colons
        // are allowed and no field may be empty. Filter left only digits and colons.
        if (f.empty() || (i < 2) != (colon != std::string_view::npos)) return false;
        fields[i] = 0;
        for (char c : f) fields[i] = fields[i] * 10 + (c - '0');
        t = colon == std::string_view::npos ? std::string_view() : t.substr(colon + 1);
    }
    if (fields[0] >= 1000 || fields[1] > 23 || fields[2] >= 60) return false;
    // Days must be under 1000, hours 0 to 23 and minutes 0 to 59, and the total within
    // kMaxRunTime. For example, "2:03:15" is 2×1440 + 3×60 + 15 = 3075 minutes.
    const int64_t total = fields[0] * 1440 + fields[1] * 60 + fields[2];
    if (total > kMaxRunTime) return false;
    *minutes = static_cast<int32_t>(total);
    return true;
}

}  // namespace

bool RunTime(Cap& cap, int32_t& minutes, bool editable, uint8_t& result) {
    bool changed = false;
    if (editable && cap.answerState == Cap::kAnswerText) {
        // A rejected entry leaves minutes unchanged and reports no change.
        changed = ParseRunTime(Filter(cap.enteredText, ":"), &minutes);
    }
    // Negative totals show as 0:00:00; 3075 shows as "2:03:15".
    const int32_t m = std::max(minutes, 0);
    Format(cap, "%d:%02d:%02d", m / 1440, (m / 60) % 24, m % 60);
    // A read-only run time still shows its text, but ignores answers and reports no change.
    if (!editable) {
        ReadOnly(cap, result);
        return false;
    }
    if (!cap.Interactive()) return changed;
    const int32_t k = cap.Key();
    if (IsDigit(k)) {
        OpenTyped(cap, k, result);
    } else if (k == Cap::kKeyEnter) {
        OpenEditor(cap, result);
    }
    return changed;
}

// ---- texts ----------------------------------------------------------------------------------

bool FixedText(Cap& cap, uint8_t* bytes, size_t n, uint8_t& result) {
    bool changed = false;
    std::string_view input;
    if (cap.answerState == Cap::kAnswerText) {
        input = cap.enteredText;
        // Any text answer counts as a change, even one equal to the stored text.
        changed = true;
    } else if (ChosenText(cap, &input)) {
        changed = true;
    }
    if (changed) {
        // Copies at most n bytes, pads with spaces, and turns control codes and DEL into spaces;
        // bytes from 128 up are kept.
        for (size_t i = 0; i < n; ++i) {
            const auto c = i < input.size() ? static_cast<uint8_t>(input[i]) : uint8_t{' '};
            bytes[i] = c < ' ' || c == 127 ? uint8_t{' '} : c;
        }
    }
    cap.displayText.assign(n, ' ');
    for (size_t i = 0; i < n; ++i) {
        if (bytes[i] >= ' ' && bytes[i] != 127) cap.displayText[i] = static_cast<char>(bytes[i]);
    }
    while (!cap.displayText.empty() && cap.displayText.back() == ' ') cap.displayText.pop_back();
    if (!cap.Interactive()) return changed;
    const int32_t k = cap.Key();
    if (k == Cap::kKeyEnter || k == Cap::kKeySpace || k == Cap::kKeyBackspace) {
        OpenEditor(cap, result);
    } else if (IsPrintableKey(k)) {
        OpenTyped(cap, k, result);
    }
    return changed;
}

namespace {

// The stored name as the editor and the painter see it: a zero-terminated field ends at its
// first 0, other bytes below 16 show as blanks.
size_t ShownBytes(const uint8_t* bytes, size_t n, bool zeroTerminated, uint8_t* out) {
    // Returns how many bytes were written to out: at most n, and fewer when a 0 ends the field.
    size_t i = 0;
    for (; i < n; ++i) {
        if (zeroTerminated && bytes[i] == 0) break;
        out[i] = bytes[i] < 16 ? uint8_t{' '} : bytes[i];
    }
    return i;
}

}  // namespace

bool SegmentText(Cap& cap, uint8_t* bytes, size_t n, bool zeroTerminated,
                 const uint8_t* userPatterns, uint8_t& result) {
    bool changed = false;
    std::string_view input;
    if (cap.answerState == Cap::kAnswerText) {
        input = cap.enteredText;
        changed = true;
    } else if (ChosenText(cap, &input)) {
        changed = true;
    }
    if (changed) {
        // The rest of the field is filled with 0 when it is zero-terminated, else with spaces.
        const std::vector<uint8_t> name = cmcSegment::FromEditText(input);
        for (size_t i = 0; i < n; ++i) {
            bytes[i] = i < name.size() ? name[i] : (zeroTerminated ? uint8_t{0} : uint8_t{' '});
        }
    }
    // Segment cells are drawn from the canvas patterns, not from displayText, which stays empty.
    cap.displayText.clear();
    if (cap.canvas) {
        auto& canvas = *cap.canvas;
        // At most kMaxSegmentChars characters are drawn, and places after the shown bytes get
        // pattern 0.
        canvas.segmentChars =
            static_cast<int>(std::min<size_t>(n, cmcCellCanvas::kMaxSegmentChars));
        uint8_t shown[cmcCellCanvas::kMaxSegmentChars];
        const size_t count =
            ShownBytes(bytes, static_cast<size_t>(canvas.segmentChars), zeroTerminated, shown);
        for (size_t i = 0; i < static_cast<size_t>(canvas.segmentChars); ++i) {
            canvas.segments[i] = i < count ? cmcSegment::Pattern(shown[i], userPatterns) : 0;
        }
    }
    if (!cap.Interactive()) return changed;
    const int32_t k = cap.Key();
    // Enter and Backspace open the segment editor on the current name turned back into edit text.
    // A printable key or ' ' opens it on that one character. Either way the caret goes to the end.
    if (k == Cap::kKeyEnter || k == Cap::kKeyBackspace || IsPrintableKey(k) || k == ' ') {
        std::string text;
        if (k == Cap::kKeyEnter || k == Cap::kKeyBackspace) {
            // Sized n because ShownBytes may write all n bytes.
            std::vector<uint8_t> shown(n);
            text = cmcSegment::ToEditText(shown.data(),
                                          ShownBytes(bytes, n, zeroTerminated, shown.data()));
        } else {
            text.assign(1, static_cast<char>(k));
        }
        cmcEditRequest r;
        r.kind = cmcEditRequest::kSegmentEditor;
        r.text = text;
        r.selectionStart = static_cast<int32_t>(text.size());
        cap.RequestEdit(r);
        result = 1;
    }
    return changed;
}

void ReadOnly(Cap& cap, uint8_t& result) {
    if (cap.canvas) cap.canvas->SetFontColour(kOlive);
    const int32_t k = cap.Key();
    // Key codes 1 to 126 set result to 1; any other key leaves result as it was.
    if (k >= 1 && k <= 126) result = 1;
}

}  // namespace cmcCodec
