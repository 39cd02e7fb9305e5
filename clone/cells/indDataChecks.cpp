/*
 * Checks a radio memory image for setup mistakes and returns them as findings, each an error or a
 * warning with one line of text. Run picks a group by the check cell's key and argument, and
 * returns nothing unless the image has the working area. Each group reads settings, channel
 * records and signalling entries straight from the image through the wa layout helpers. Tone codes
 * and key functions are judged against lists served by cmcFCache, and key functions also against
 * an Offer summary gathered once over all systems. Worst folds a group's findings into one
 * severity.
 */
#include "clone/cells/indDataChecks.h"

#include <algorithm>
#include <string_view>

#include "clone/cells/cmcCellNames.h"
#include "clone/cells/cmcCodec.h"
#include "clone/cells/cmcFCache.h"
#include "clone/cells/cmcSegment.h"
#include "clone/image/cmcEeprom.h"
#include "clone/model/indChRecord.h"
#include "clone/model/indWorkArea.h"

namespace indDataChecks {

namespace {

using Findings = std::vector<indCheckFinding>;

// Name of the list that both tells whether a key function number is known and gives its text for
// the finding.
constexpr std::string_view kKeyList = "GI_Sheet_Sel_Keys_Ltr";

// Record offsets (see indChRecord.h).
constexpr int32_t kScanFlags = 4;  // bit 5 set: the channel is left out of the scan
constexpr int32_t kToneR = 38;     // conventional and SmarTrunk: two tone settings
constexpr int32_t kToneT = 40;
// Bit 15 marks a digital code and bit 14 an analogue tone; CheckTone tests the digital bit first,
// so a value with both bits set is judged as digital.
constexpr uint16_t kToneDigital = 0x8000;
constexpr uint16_t kToneAnalogue = 0x4000;

// Settings bytes.
constexpr int32_t kKeyFirst = 835;  // twelve key assignments of 16 bits, 6 bytes apart
// Key i's 16-bit function sits at 835 + 6 * i, so the P1 key (i = 3) is read at 853.
constexpr int kKeyCount = 12;
constexpr int32_t kRotary = 337;   // bit 3: the rotary selector steps talk groups
constexpr int32_t kManDown = 338;  // bit 4: man-down function on; bit 5: 328 holds a position
constexpr int32_t kPriority = 832;
constexpr int32_t kHome = 833;
constexpr int32_t kScanStart1 = 910;
constexpr int32_t kScanStart2 = 911;
constexpr int32_t kRevert = 328;

// Signalling entries.
constexpr int32_t kEncAtr = 1;  // 1: the entry is the emergency code
constexpr int32_t kEncLength = 12;
constexpr int32_t kEncCode = 13;
constexpr int32_t kDecAnswers = 4;  // three encoder references, 255 none
constexpr int32_t kDecLengths = 7;  // P and S, then Ena and Dis, four bits each
constexpr int32_t kDecCodes = 9;    // four codes of 10 characters
constexpr int kCodeLength = 10;

// Indexed by key position, in the same order as the assignments in memory.
const char* const kKeyNames[kKeyCount] = {"left key, upper", "left key, lower", "P0 key", "P1 key",
                                          "P2 key",          "P3 key",          "key A",  "key B",
                                          "key C",           "key D",           "key E",  "key F"};
const char* const kDecCodeNames[4] = {"primary", "secondary", "enable", "disable"};

// The finding keeps its own copy of the text; error false makes it a warning.
void Add(Findings& out, bool error, std::string what) {
    out.push_back({error, std::move(what)});
}

// A channel name in the radio's character set is blank when it holds only blanks and zeros:
// a dotted character (bit 7) and a user-defined one (codes 16 to 31) show on the display.
bool BlankName(const cmcEeprom& image, int32_t a) {
    // Every one of the kNameSize bytes must be a blank or zero; a single other byte makes the name
    // shown.
    for (int i = 0; i < rec::kNameSize; ++i)
        if (const uint8_t c = image.GetByte(a + i); c != ' ' && c != 0) return false;
    return true;
}

// "channel 3 "NAME"" for record k of a system, the name in the form the user types it.
std::string ChannelName(const cmcEeprom& image, int system, int k) {
    // Trailing blanks are cut after conversion, so an all-blank name gives just "channel N" with
    // no quotes.
    uint8_t bytes[rec::kNameSize];
    image.ReadBlock(wa::RecordAddress(system, k) + rec::kName, bytes, rec::kNameSize);
    std::string name = cmcSegment::ToEditText(bytes, rec::kNameSize);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    std::string s = "channel " + std::to_string(k + 1);
    if (!name.empty()) s += " \"" + name + "\"";
    return s;
}

// The stored count is clamped to 0..kRecordsPerSystem, so a damaged count never walks past the
// system's records.
int Channels(const cmcEeprom& image, int system) {
    return std::clamp(wa::ListCount(image, wa::kListSystem0 + system), 0, wa::kRecordsPerSystem);
}

// Clamped the same way for the signalling lists, so loops over entries stay inside max.
int InUse(const cmcEeprom& image, int list, int max) {
    return std::clamp(wa::ListCount(image, list), 0, max);
}

bool IsDtmf(uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'D') || c == '*' || c == '#';
}

// The first character of a code that the transceiver cannot send as a DTMF digit, or -1.
int BadDigit(const cmcEeprom& image, int32_t at, int length) {
    // Only the first length characters are looked at, and never more than ten. A length of 0
    // returns -1 without reading any byte.
    for (int i = 0; i < std::min(length, kCodeLength); ++i)
        if (!IsDtmf(image.GetByte(at + i))) return i;
    return -1;
}

std::string Hex(uint8_t c) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // Two uppercase hex digits, for example 0x2E for byte 46.
    return std::string("0x") + kDigits[c >> 4] + kDigits[c & 15];
}

// One tone setting: an analogue tone outside the tone table is an error, a digital code that
// is not a standard one a warning.
void CheckTone(Findings& out, uint16_t v, const std::string& where) {
    if (v & kToneDigital) {
        // The low 12 bits hold the code, shown as three octal digits. For v = 0x8023 the code is
        // 35 and is shown as "043". A code above 0x1FF has bits the three digits cannot show and
        // is always reported.
        const int code = v & 0x0FFF;
        if (code > 0x1FF || !cmcFCache::Instance().Has(cmcCodec::kListDtcs, FlexDtcs, code))
            Add(out, false,
                where + " uses digital code " + std::to_string(code >> 6 & 7) +
                    std::to_string(code >> 3 & 7) + std::to_string(code & 7) +
                    (code > 0x1FF ? " with bits above the three digits" : "") +
                    ", which is not a standard code");
    } else if (v & kToneAnalogue) {
        // Only the low byte is the tone number. Anything at or above kToneListOff, or missing from
        // the tone list, is an error, unlike a digital code, which is only a warning.
        const int tone = v & 0xFF;
        if (tone >= cmcCodec::kToneListOff ||
            !cmcFCache::Instance().Has(cmcCodec::kListCTone, Flex0, tone))
            Add(out, true,
                where + " uses tone number " + std::to_string(tone) +
                    ", which is not in the tone table");
    }
}

// What the transceiver's channels offer, for the key functions that depend on it.
struct Offer {
    // Counts systems, not channels: two channels of one system still give 1.
    int systems = 0;         // systems with at least one channel
    bool trunked = false;    // a Passport or LTR channel
    bool scan = false;       // a channel that takes part in the scan
    bool toneSet = false;    // a conventional or SmarTrunk channel with a tone or code
    bool encoders = false;   // a DTMF encoder entry
    bool emergency = false;  // an encoder entry marked as the emergency code
    bool home = false;       // a home channel
    bool manDown = false;    // the man-down function is on
};

// Gathered once per key check so that every key and the rotary selector are judged against the
// same summary.
Offer WhatIsOffered(const cmcEeprom& image) {
    Offer o;
    for (int s = 0; s < wa::kSystemCount; ++s) {
        const int n = Channels(image, s);
        if (n == 0) continue;
        ++o.systems;
        // Systems 0 and 1 are the trunked ones; only systems 2 and up are looked at for tone
        // settings below.
        if (s <= 1) o.trunked = true;
        for (int k = 0; k < n; ++k) {
            const int32_t r = wa::RecordAddress(s, k);
            // A clear bit 5 of the scan flags byte means the channel scans; one such channel is
            // enough.
            if (!(image.GetByte(r + kScanFlags) & 0x20)) o.scan = true;
            if (s >= 2 && ((wa::Get16(image, r + kToneR) | wa::Get16(image, r + kToneT)) &
                           (kToneDigital | kToneAnalogue)))
                o.toneSet = true;
        }
    }
    const int encoders = InUse(image, wa::kListEncoders, wa::kEncoderCount);
    o.encoders = encoders > 0;
    for (int i = 0; i < encoders; ++i)
        if (image.GetByte(wa::kEncoders + wa::kEncoderSize * i + kEncAtr) == 1) o.emergency = true;
    // An entry of 255 counts as no home channel as long as the list is shorter than 255.
    o.home = image.GetByte(kHome) < wa::ListLength(image);
    o.manDown = (image.GetByte(kManDown) & 0x10) != 0;
    return o;
}

// Why a key function can do nothing with the data as it is; nullptr when it can.
const char* Missing(int function, const Offer& o) {
    // Functions not named here do not depend on data and always pass.
    switch (function) {
        case kKeyScan:
            return o.scan ? nullptr : "no channel takes part in the scan";
        case kKeyCall:
        case kKeySignallingCode:
            return o.encoders ? nullptr : "there is no DTMF encoder entry";
        case kKeyEmergency:
            return o.emergency ? nullptr : "no DTMF encoder entry is marked as the emergency code";
        case kKeySystemUp:
        case kKeySystemDown:
            return o.systems >= 2 ? nullptr : "channels of only one system exist";
        case kKeyGroupUp:
        case kKeyGroupDown:
            return o.trunked ? nullptr : "there is no Passport or LTR channel";
        case kKeyHomeChannel:
            return o.home ? nullptr : "no channel is the home channel";
        case kKeyToneSquelch:
            return o.toneSet ? nullptr : "no conventional or SmarTrunk channel has a tone or code";
        case kKeyManDown:
            return o.manDown ? nullptr : "the man-down function is off";
        default:
            return nullptr;
    }
}

}  // namespace

// Empty findings give kPass. Any error makes the result kError, whatever the order of the
// findings.
Severity Worst(const std::vector<indCheckFinding>& findings) {
    Severity worst = kPass;
    for (const indCheckFinding& f : findings) worst = std::max(worst, f.error ? kError : kWarning);
    return worst;
}

std::vector<indCheckFinding> ChannelTones(const cmcEeprom& image, int system) {
    Findings out;
    // Only the conventional (2) and SmarTrunk (3) systems carry tone settings; any other argument
    // gives no findings.
    if (system != 2 && system != 3) return out;
    const int n = Channels(image, system);
    for (int k = 0; k < n; ++k) {
        const int32_t r = wa::RecordAddress(system, k);
        const std::string name = ChannelName(image, system, k);
        CheckTone(out, wa::Get16(image, r + kToneR), name + " receive");
        CheckTone(out, wa::Get16(image, r + kToneT), name + " transmit");
    }
    return out;
}

std::vector<indCheckFinding> EncoderCodes(const cmcEeprom& image) {
    Findings out;
    const int n = InUse(image, wa::kListEncoders, wa::kEncoderCount);
    for (int i = 0; i < n; ++i) {
        const int32_t e = wa::kEncoders + wa::kEncoderSize * i;
        const std::string where = "encoder " + std::to_string(i + 1);
        // The stored length is capped at ten, the room for one code. A zero length is a warning
        // only, since the entry is merely silent.
        const int length = std::min<int>(image.GetByte(e + kEncLength), kCodeLength);
        if (length == 0) {
            Add(out, false, where + " has no code: it sends nothing");
        } else if (const int bad = BadDigit(image, e + kEncCode, length); bad >= 0) {
            Add(out, true,
                where + " code holds " + Hex(image.GetByte(e + kEncCode + bad)) +
                    ", which is not a DTMF digit");
        }
    }
    return out;
}

std::vector<indCheckFinding> DecoderCodes(const cmcEeprom& image) {
    Findings out;
    const int n = InUse(image, wa::kListDecoders, wa::kDecoderCount);
    const int encoders = InUse(image, wa::kListEncoders, wa::kEncoderCount);
    for (int i = 0; i < n; ++i) {
        const int32_t d = wa::kDecoders + wa::kDecoderSize * i;
        const std::string where = "decoder " + std::to_string(i + 1);
        for (int c = 0; c < 4; ++c) {
            // Two lengths share a byte, high nibble first. Byte 0x5A gives primary 5 and secondary
            // 10, and the next byte gives enable and disable. A nibble above ten is capped at ten.
            const uint8_t lengths = image.GetByte(d + kDecLengths + c / 2);
            const int length = std::min((c % 2 == 0) ? lengths >> 4 : lengths & 15, kCodeLength);
            const int32_t at = d + kDecCodes + kCodeLength * c;
            // Only a missing primary code is reported; empty secondary, enable or disable codes
            // are allowed.
            if (c == 0 && length == 0)
                Add(out, false, where + " has no primary code: it never answers");
            if (const int bad = BadDigit(image, at, length); bad >= 0)
                Add(out, true,
                    where + " " + kDecCodeNames[c] + " code holds " + Hex(image.GetByte(at + bad)) +
                        ", which is not a DTMF digit");
        }
        for (int a = 0; a < 3; ++a) {
            const uint8_t ref = image.GetByte(d + kDecAnswers + a);
            // A reference to an entry past the encoders in use is a warning; 255 means no answer.
            if (ref != 255 && ref >= encoders)
                Add(out, false,
                    where + " answers with encoder " + std::to_string(ref + 1) +
                        ", which is not in use");
        }
    }
    return out;
}

std::vector<indCheckFinding> KeyAssignments(const cmcEeprom& image) {
    Findings out;
    const Offer offer = WhatIsOffered(image);
    for (int i = 0; i < kKeyCount; ++i) {
        const int function = wa::Get16(image, kKeyFirst + 6 * i);
        // An unassigned key is skipped before the list lookup, so kKeyNone need not be in the
        // list.
        if (function == kKeyNone) continue;
        // An unknown number is reported and never looked up in Missing.
        if (!cmcFCache::Instance().Has(kKeyList, Flex0, function)) {
            Add(out, false,
                std::string(kKeyNames[i]) + " holds function " + std::to_string(function) +
                    ", which the key list does not know");
        } else if (const char* missing = Missing(function, offer)) {
            Add(out, false,
                std::string(kKeyNames[i]) + " is \"" +
                    cmcFCache::Instance().Text(kKeyList, Flex0, function) + "\", but " + missing);
        }
    }
    // Bit 3 of byte 337 set makes the selector step talk groups, which only trunked channels have.
    if ((image.GetByte(kRotary) & 0x08) && !offer.trunked)
        Add(out, false,
            "the rotary selector selects talk groups, but there is no Passport or "
            "LTR channel");
    return out;
}

std::vector<indCheckFinding> ChannelList(const cmcEeprom& image) {
    Findings out;
    const int length = wa::ListLength(image);
    // With an empty list nothing is checked, not even the priority and held positions, which would
    // otherwise all lie past the end.
    if (length == 0) return out;
    for (int p = 0; p < length; ++p) {
        const wa::ListEntry e = wa::Entry(image, p);
        const int system = wa::SystemOfCode(e.code);
        // Entries whose code names no system, or whose index is out of range, are skipped rather
        // than reported.
        if (system < 0 || e.index >= wa::kRecordsPerSystem) continue;
        const int32_t name = wa::RecordAddress(system, e.index) + rec::kName;
        if (BlankName(image, name))
            Add(out, true, "list entry " + std::to_string(p + 1) + " has no name");
    }
    const uint8_t priority = image.GetByte(kPriority);
    // 255 means no priority channel. A position past the end is an error here, while the positions
    // below are only warnings.
    if (priority != 255 && priority >= length)
        Add(out, true,
            "the priority channel is list entry " + std::to_string(priority + 1) +
                ", past the end of the list");
    struct Held {
        int32_t at;
        const char* what;
    };
    const Held held[] = {{kHome, "home channel"},
                         {kScanStart1, "first scan start"},
                         {kScanStart2, "second scan start"},
                         {kRevert, "revert channel"}};
    for (const Held& h : held) {
        // The revert position is only in use when bit 5 of byte 338 says byte 328 holds a
        // position.
        if (h.at == kRevert && !(image.GetByte(kManDown) & 0x20)) continue;
        const uint8_t p = image.GetByte(h.at);
        if (p != 255 && p >= length)
            Add(out, false,
                std::string("the ") + h.what + " is list entry " + std::to_string(p + 1) +
                    ", past the end of the list");
    }
    return out;
}

std::vector<indCheckFinding> Run(int32_t key, int32_t argument, const cmcEeprom& image) {
    // Without the working area none of the addresses the groups read apply, so no group runs.
    if (!wa::HasWorkArea(image)) return {};
    switch (key) {
        case CL_Check_User_Tone_Encode:
            if (argument == kEncoderTable) return EncoderCodes(image);
            if (argument == kDecoderTable) return DecoderCodes(image);
            // Every other argument is taken as a system number, and ChannelTones itself ignores
            // all but 2 and 3.
            return ChannelTones(image, argument);
        case CL_Check_Program_Key:
            return KeyAssignments(image);
        case CL_Check_Mch_Opration:
            return ChannelList(image);
        default:
            return {};
    }
}

}  // namespace indDataChecks
