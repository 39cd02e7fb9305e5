/*
 * Converts the conventional-system channels of a memory image to and from a comma-separated text
 * with one channel per line. Export walks the channel list in order, loads each conventional
 * channel's record and writes its frequencies, tones, mode, skip and name. Import splits the text
 * into records and takes the first as a header that maps column names to positions. It checks each
 * later row fully in Parse before MakeChannel adds a channel and enters its values through the
 * same codecs a typed cell uses. Unless appending, RemoveConventional first drops every
 * conventional channel and renumbers the positions that refer to the channel list.
 */
#include "clone/cells/indChannelCsv.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "clone/cells/cmcCellCapsule.h"
#include "clone/cells/cmcCodec.h"
#include "clone/cells/cmcSegment.h"
#include "clone/cells/indCellCall.h"
#include "clone/image/cmcEeprom.h"
#include "clone/model/indChRecord.h"
#include "clone/model/indWorkArea.h"
#include "clone/text/cmcGTex.h"

namespace {

using F = indField;
// Every record loaded or cleared here uses kContext, built on system 2.
constexpr int kConv = 2;  // the conventional system
constexpr indRecordContext kContext{kConv, kConv, 0};
// Above this distance between receive and transmit frequency the pair is written as a split.
constexpr int64_t kSplitAbove = 50000000;

// ---- text ------------------------------------------------------------------------------------

std::string Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    // Only the end also drops '\r', so a carriage return left inside a quoted last field is
    // removed here.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return std::string(s);
}

// A field holding a comma, quote or line end is wrapped in quotes with inner quotes doubled, so
// a"b becomes "a""b"; any other field is written as it is.
std::string Quoted(const std::string& s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + '"';
}

// One record of the file: its fields and the line it starts on. Quoted fields may hold commas,
// doubled quotes and line ends.
struct Row {
    // The physical line the record starts on, 1 for the first, used in the notes so a user can
    // find the row.
    int line = 0;
    std::vector<std::string> fields;
};

// A small state machine: outside quotes a comma ends a field and a line feed ends a record, while
// inside quotes both are kept as text. A quote anywhere opens quoting, so ab"c,d" reads as the one
// field abc,d.
std::vector<Row> SplitRows(std::string_view text) {
    std::vector<Row> rows;
    // A UTF-8 byte order mark is skipped so it does not become part of the first column's name.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    Row row;
    std::string field;
    bool quoted = false;
    // Whether the current record has any character outside quotes; it decides where the record
    // starts and whether the end of the text closes one.
    bool any = false;
    int line = 1;
    row.line = 1;
    auto endRow = [&] {
        row.fields.push_back(field);
        field.clear();
        const bool blank = row.fields.size() == 1 && Trim(row.fields[0]).empty();
        if (!blank) rows.push_back(std::move(row));
        row = Row{};
        any = false;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // A doubled quote inside a quoted field is one literal quote; a single quote closes
            // the quoting.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                if (c == '\n') ++line;
                field += c;
            }
            continue;
        }
        // A record's first character always lies outside quotes, so this takes the line of its
        // first character even when a quoted field later spans line ends.
        if (!any) row.line = line;
        any = true;
        if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row.fields.push_back(field);
            field.clear();
        } else if (c == '\n') {
            endRow();
            ++line;
        } else if (c != '\r') {
            field += c;
        }
    }
    // Closes a last record that has no line feed after it; a text ending in a line feed adds no
    // empty record.
    if (any || !field.empty()) endRow();
    return rows;
}

// A decimal number of MHz as hertz; false for anything else (signs, exponents, letters).
bool ParseMhz(const std::string& text, int64_t* hertz) {
    const std::string t = Trim(text);
    // Longer texts are refused so the digit loops cannot overflow the 64-bit values.
    if (t.empty() || t.size() > 20) return false;
    int64_t whole = 0, fraction = 0;
    int digits = 0;
    size_t i = 0;
    bool point = false;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') return false;
        if (!point) {
            whole = whole * 10 + (c - '0');
            // The whole part is capped at 1000000000 MHz, which keeps whole * 1000000 inside 64
            // bits.
            if (whole > 1000000000) return false;
        } else if (digits < 6) {
            fraction = fraction * 10 + (c - '0');
            ++digits;
        } else if (c != '0') {
            return false;  // finer than a hertz
        }
    }
    // A lone point is refused, but "5." and ".5" are taken as 5000000 and 500000 Hz.
    if (t == ".") return false;
    while (digits < 6) fraction *= 10, ++digits;
    *hertz = whole * 1000000 + fraction;
    return true;
}

// Hertz written as MHz with six decimals: 146520000 gives "146.520000"; Parse stores frequencies
// in this same form, so strings can be compared.
std::string Mhz(int64_t hertz) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%06lld", static_cast<long long>(hertz / 1000000),
                  static_cast<long long>(hertz % 1000000));
    return text;
}

// ---- tones -----------------------------------------------------------------------------------

// The tone names of the help overlay, in tone-number order ("67.0", "69.3", ...).
std::vector<std::string> ToneNames() {
    // The returned position is the tone number, as Export uses it; at most 64 text lines are read.
    std::vector<std::string> out;
    for (int n = 0; n < 64; ++n) {
        const std::string line = HelpGTex().GetText("GI_AppItem_Ctcss", n);
        // Reading stops at the first empty line or a line starting with '#'; each line may carry
        // several comma-separated names.
        if (line.empty() || line[0] == '#') break;
        std::string_view rest = line;
        while (true) {
            const size_t comma = rest.find(',');
            const std::string name = Trim(rest.substr(0, comma));
            if (!name.empty()) out.push_back(name);
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
    }
    return out;
}

// The tone name whose value equals the text as a number of hertz (to a tenth); empty if none.
std::string ToneName(const std::vector<std::string>& names, const std::string& text) {
    int64_t wanted = 0;
    if (!ParseMhz(text, &wanted)) return {};
    for (const std::string& name : names) {
        int64_t value = 0;
        // Both sides are compared in whole tenths, and the typed text may not be finer than a
        // tenth: "88.50" matches the name "88.5", "88.55" matches none.
        if (ParseMhz(name, &value) && value / 100000 == wanted / 100000 && wanted % 100000 == 0)
            return name;
    }
    return {};
}

struct Tone {
    bool on = false;
    bool digital = false;
    bool inverted = false;
    int number = 0;  // tone number or digital code
};

// Record tone bits: bit 15 digital with bit 12 inverted and the code in the low 9 bits; otherwise
// bit 14 an analog tone with its number in the low 8 bits; neither bit means off.
Tone ToneOf(uint32_t v) {
    Tone t;
    if (v & 0x8000) {
        t.on = t.digital = true;
        t.inverted = (v & 0x1000) != 0;
        t.number = static_cast<int>(v & 0x1FF);
    } else if (v & 0x4000) {
        t.on = true;
        t.number = static_cast<int>(v & 0xFF);
    }
    return t;
}

// A 9-bit digital code as three octal digits: 19 gives (19>>6)&7 = 0, (19>>3)&7 = 2 and 19&7 = 3,
// so "023".
std::string Octal(int code) {
    char text[8];
    std::snprintf(text, sizeof text, "%d%d%d", (code >> 6) & 7, (code >> 3) & 7, code & 7);
    return text;
}

// ---- entering values as typed ----------------------------------------------------------------

cmcCellCapsule Typed(const std::string& text) {
    // A capsule that looks like text a user entered, so imported values go through the codecs' own
    // entry rules.
    cmcCellCapsule cap;
    cap.answerState = cmcCellCapsule::kAnswerText;
    cap.enteredText = text;
    return cap;
}

// Applies a typed MHz text to the receive or transmit side through the frequency codec; on refusal
// the record keeps its frequencies and false is returned.
bool EnterFrequency(indChRecord& r, const std::string& mhz, bool transmit) {
    cmcCodec::FreqChannel ch;
    ch.rx = static_cast<int32_t>(r.Get(F::FreqR));
    ch.tx = static_cast<int32_t>(r.Get(F::FreqT));
    // The channel counts as having a value when a receive frequency is set.
    ch.hasValue = r.Get(F::FreqR) != 0;
    ch.txInhibit = r.Get(F::TxInh) != 0;
    cmcCellCapsule cap = Typed(mhz);
    uint8_t result = 0;
    if (!cmcCodec::Frequency(cap, ch, transmit, 0, result)) return false;
    r.Set(F::FreqR, static_cast<uint32_t>(ch.rx));
    r.Set(F::FreqT, static_cast<uint32_t>(ch.tx));
    return true;
}

// The inverse of ToSetting: a digital inverted code 19 gives 0x8000 | 0x1000 | 19 = 0x9013, an
// analog tone 12 gives 0x400C, and off gives 0.
uint32_t FromSetting(const cmcCodec::ToneSetting& t) {
    using T = cmcCodec::ToneSetting;
    if (!(t.flags & T::kOn)) return 0;
    if (t.flags & T::kDigital)
        return 0x8000u | ((t.flags & T::kInverted) ? 0x1000u : 0u) | (t.code & 0x1FFu);
    return 0x4000u | (t.tone & 0xFFu);
}

cmcCodec::ToneSetting ToSetting(uint32_t v) {
    const Tone t = ToneOf(v);
    cmcCodec::ToneSetting s;
    if (t.on) s.flags = cmcCodec::ToneSetting::kOn;
    if (t.digital) {
        s.flags |= cmcCodec::ToneSetting::kDigital;
        if (t.inverted) s.flags |= cmcCodec::ToneSetting::kInverted;
        s.code = static_cast<uint16_t>(t.number);
    } else {
        s.tone = static_cast<uint16_t>(t.number);
    }
    return s;
}

// The codec gets both sides' settings and both are written back, so the record holds whatever it
// leaves on either side.
bool EnterTone(indChRecord& r, const std::string& text, bool transmit) {
    cmcCodec::ToneSetting rx = ToSetting(r.Get(F::ToneR));
    cmcCodec::ToneSetting tx = ToSetting(r.Get(F::ToneT));
    cmcCellCapsule cap = Typed(text);
    uint8_t result = 0;
    if (!cmcCodec::Tone(cap, rx, tx, transmit, result)) return false;
    r.Set(F::ToneR, FromSetting(rx));
    r.Set(F::ToneT, FromSetting(tx));
    return true;
}

// ---- one row ---------------------------------------------------------------------------------

// What a row asks for, checked before anything is made.
struct Wanted {
    std::string name;
    std::string rx, tx;          // MHz as typed; tx empty: the same as rx
    std::string rxTone, txTone;  // as typed into the tone cells; empty: off
    bool narrow = false;
    bool skip = false;
};

// Stores the reason and returns false, so a check can refuse and return in one statement.
bool Refuse(std::string* why, const std::string& text) {
    *why = text;
    return false;
}

// Zero is refused first, so an empty frequency or a split without an offset both give the message
// "is empty or 0".
bool CheckFrequency(int64_t hz, const std::string& what, std::string* why) {
    if (hz == 0) return Refuse(why, what + " is empty or 0");
    if (hz < 0 || hz > cmcCodec::kMaxEnteredFrequency)
        return Refuse(why, what + " " + Mhz(hz) + " MHz lies outside 0 to 520 MHz");
    // A negative raster answer means the frequency lies on no channel raster.
    if (cmcCodec::OnRaster(hz) < 0)
        return Refuse(why, what + " " + Mhz(hz) + " MHz lies on no channel raster");
    return true;
}

std::string DtcsCode(const std::string& text, std::string* why) {
    std::string t = Trim(text);
    // An empty code becomes 023, and a short one is padded on the left: "23" becomes "023".
    if (t.empty()) t = "023";
    while (t.size() < 3) t.insert(t.begin(), '0');
    // Exactly three digits from 0 to 7 are needed, so "1234" and "089" are refused with an empty
    // result.
    const bool octal = t.size() == 3 &&
                       std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '7'; });
    if (!octal) {
        *why = "the digital code \"" + Trim(text) + "\" does not exist";
        return {};
    }
    return t;
}

bool Parse(const std::map<std::string, size_t>& columns, const Row& row,
           const std::vector<std::string>& tones, Wanted* w, std::string* why) {
    // A column that is missing, or a row too short to reach it, reads as empty.
    auto get = [&](const char* name) -> std::string {
        const auto it = columns.find(name);
        if (it == columns.end() || it->second >= row.fields.size()) return {};
        return Trim(row.fields[it->second]);
    };
    int64_t rx = 0;
    const std::string freq = get("Frequency");
    if (!ParseMhz(freq, &rx)) return Refuse(why, "the frequency \"" + freq + "\" is no number");
    if (!CheckFrequency(rx, "the frequency", why)) return false;
    w->rx = Mhz(rx);

    const std::string duplex = get("Duplex");
    const std::string offsetText = get("Offset");
    int64_t offset = 0;
    // The offset is read only for the three duplex modes that use it; an empty offset counts as 0.
    if (duplex == "+" || duplex == "-" || duplex == "split") {
        if (!ParseMhz(offsetText.empty() ? std::string("0") : offsetText, &offset))
            return Refuse(why, "the offset \"" + offsetText + "\" is no number");
    }
    int64_t tx = rx;
    if (duplex.empty()) {
        tx = rx;
    } else if (duplex == "+") {
        tx = rx + offset;
    } else if (duplex == "-") {
        tx = rx - offset;
    } else if (duplex == "split") {
        // For a split the offset column holds the transmit frequency itself, not a distance: rx
        // 146.940000 with "-" and 0.6 gives tx 146.340000.
        tx = offset;
    } else {
        return Refuse(why, "the duplex \"" + duplex + "\" is none of \"\", +, - and split");
    }
    if (!CheckFrequency(tx, "the transmit frequency", why)) return false;
    // The transmit text stays empty when it equals the receive frequency, so only the receive
    // frequency is entered.
    if (tx != rx) w->tx = Mhz(tx);

    const std::string tone = get("Tone");
    // Tone gives a transmit tone only, taken from rToneFreq; TSQL gives the same tone both ways,
    // taken from cToneFreq.
    if (tone == "Tone" || tone == "TSQL") {
        const char* column = tone == "Tone" ? "rToneFreq" : "cToneFreq";
        const std::string name = ToneName(tones, get(column));
        if (name.empty())
            return Refuse(why, "the tone \"" + get(column) + "\" (" + column + ") does not exist");
        w->txTone = name;
        if (tone == "TSQL") w->rxTone = name;
    } else if (tone == "DTCS") {
        const std::string code = DtcsCode(get("DtcsCode"), why);
        if (code.empty()) return false;
        std::string polarity = get("DtcsPolarity");
        if (polarity.empty()) polarity = "NN";
        if (polarity.size() != 2 || polarity.find_first_not_of("NR") != std::string::npos)
            return Refuse(why, "the digital code polarity \"" + polarity +
                                   "\" is none of NN, "
                                   "NR, RN and RR");
        w->txTone = code + (polarity[0] == 'R' ? "I" : "N");
        w->rxTone = code + (polarity[1] == 'R' ? "I" : "N");
    } else if (!tone.empty()) {
        return Refuse(why, "the tone mode \"" + tone + "\" is none of \"\", Tone, TSQL and DTCS");
    }

    const std::string mode = get("Mode");
    if (mode == "NFM") {
        w->narrow = true;
    } else if (!mode.empty() && mode != "FM") {
        return Refuse(why, "the mode \"" + mode + "\" is neither FM nor NFM");
    }
    const std::string skip = get("Skip");
    // P is taken and, like an empty cell, leaves skip off.
    if (skip == "S") {
        w->skip = true;
    } else if (!skip.empty() && skip != "P") {
        return Refuse(why, "the skip \"" + skip + "\" is neither empty nor S");
    }
    w->name = get("Name");
    return true;
}

// Lists 1 to 4 hold the channel counts of the four systems; their sum is checked against the limit
// shared by all systems.
int ChannelsInUse(const cmcEeprom& image) {
    int n = 0;
    for (int l = 1; l <= 4; ++l) n += wa::ListCount(image, l);
    return n;
}

// Makes the channel and enters its values; -1 when the list is full.
int MakeChannel(cmcEeprom& image, const Wanted& w, std::vector<std::string>* changes) {
    // Refused when the shared channel limit is reached or the memory check for a new conventional
    // channel fails.
    if (ChannelsInUse(image) >= wa::kChannelLimit || !MemoryCheck(image, CT_Mch, kConv)) return -1;
    const int index = wa::AddChannel(image, kConv);
    if (index < 0) return -1;
    ClearEntry(image, kKindChannel1, index, kContext);
    indChRecord r;
    // When the record cannot be loaded, the new channel stays at its cleared defaults and the
    // index is still returned.
    if (!r.Load(image, kKindChannel1, index, kContext)) return index;
    if (!w.name.empty()) {
        // The name field starts as spaces, and the codec converts the typed name with the image's
        // 32 user characters.
        uint8_t bytes[rec::kNameSize];
        std::fill(std::begin(bytes), std::end(bytes), uint8_t{' '});
        uint8_t user[32];
        image.ReadBlock(wa::kUserChars, user, 32);
        cmcCellCapsule cap = Typed(w.name);
        uint8_t result = 0;
        cmcCodec::SegmentText(cap, bytes, rec::kNameSize, false, user, result);
        r.SetText(F::Name, std::string_view(reinterpret_cast<const char*>(bytes), rec::kNameSize));
        // A name longer than the field gets a note that it was cut.
        if (cmcSegment::FromEditText(w.name).size() > rec::kNameSize)
            changes->push_back("the name \"" + w.name + "\" was cut to " +
                               std::to_string(rec::kNameSize) + " characters");
    }
    EnterFrequency(r, w.rx, false);
    if (!w.tx.empty()) EnterFrequency(r, w.tx, true);
    if (!w.rxTone.empty()) EnterTone(r, w.rxTone, false);
    // The transmit tone is entered only when its text differs from the receive tone's.
    if (!w.txTone.empty() && w.txTone != w.rxTone) EnterTone(r, w.txTone, true);
    r.Set(F::Nar, w.narrow ? 1 : 0);
    r.Set(F::ScnEna, w.skip ? 1 : 0);
    r.Store(image);
    // After the store, the codec's stored frequencies are written back in MHz text and compared
    // with the wanted text; a difference means the codec moved the value to a raster, and a note
    // reports it.
    auto shown = [](uint32_t hz) { return Mhz(hz); };
    if (shown(r.Get(F::FreqR)) != w.rx)
        changes->push_back("the frequency " + w.rx + " MHz was put on the raster at " +
                           shown(r.Get(F::FreqR)) + " MHz");
    if (!w.tx.empty() && shown(r.Get(F::FreqT)) != w.tx)
        changes->push_back("the transmit frequency " + w.tx + " MHz was put on the raster at " +
                           shown(r.Get(F::FreqT)) + " MHz");
    return index;
}

// Special channel-list positions that refer to channels by position.
constexpr int32_t kSpecials[] = {kSpecialFirst, kSpecialSecond, kHeld910, kHeld911};

}  // namespace

std::string indChannelCsv::Export(const cmcEeprom& image, std::vector<Note>* notes) {
    std::string out = std::string(kHeader) + "\r\n";
    const std::vector<std::string> tones = ToneNames();
    auto toneName = [&](int n) {
        return n >= 0 && n < int(tones.size()) ? tones[size_t(n)] : std::to_string(n);
    };
    const int length = wa::ListLength(image);
    int location = 0;
    for (int p = 0; p < length; ++p) {
        const wa::ListEntry e = wa::Entry(image, p);
        if (e.code != wa::kCodeConv) continue;
        indChRecord r;
        if (!r.Load(image, kKindChannel1, e.index, kContext)) continue;
        const int line = location + 2;
        auto note = [&](const std::string& text) {
            if (notes) notes->push_back({line, text, false});
        };
        const int64_t rx = r.Get(F::FreqR);
        const int64_t tx = r.Get(F::FreqT);
        std::string duplex, offset = "0.000000";
        // Up to 50 MHz apart the pair is written as a signed offset: rx 146940000 with tx
        // 146340000 gives "-" and "0.600000"; further apart it is a split with the transmit
        // frequency as the offset.
        if (tx != rx) {
            const int64_t d = tx - rx;
            if (std::llabs(d) > kSplitAbove) {
                duplex = "split";
                offset = Mhz(tx);
            } else {
                duplex = d > 0 ? "+" : "-";
                offset = Mhz(std::llabs(d));
            }
        }
        if (r.Get(F::TxInh)) note("transmit inhibit is not carried by the file");
        const Tone rt = ToneOf(r.Get(F::ToneR));
        const Tone tt = ToneOf(r.Get(F::ToneT));
        // Columns a tone mode does not use keep these fixed values, 88.5, 023 and NN.
        std::string tone, rTone = "88.5", cTone = "88.5", code = "023", polarity = "NN";
        if (!rt.on && !tt.on) {
        } else if (!rt.on && tt.on && !tt.digital) {
            tone = "Tone";
            rTone = toneName(tt.number);
        } else if (rt.on && tt.on && !rt.digital && !tt.digital && rt.number == tt.number) {
            tone = "TSQL";
            cTone = toneName(rt.number);
        } else if (rt.digital && tt.digital && rt.number == tt.number) {
            tone = "DTCS";
            code = Octal(rt.number);
            // The transmit polarity comes first, then the receive, as Parse reads them back.
            polarity = std::string(tt.inverted ? "R" : "N") + (rt.inverted ? "R" : "N");
        } else {
            // Settings the layout has no column for: the transmit side is kept.
            const Tone& kept = tt.on ? tt : rt;
            // The transmit side is used when it is on, otherwise the receive side, and the one
            // setting is written for both directions.
            if (kept.digital) {
                tone = "DTCS";
                code = Octal(kept.number);
                polarity = kept.inverted ? "RR" : "NN";
            } else {
                tone = "TSQL";
                cTone = toneName(kept.number);
            }
            note("the receive and transmit tones differ in a way the file cannot carry; " + tone +
                 " written");
        }
        const std::string_view nameBytes = r.Text(F::Name);
        uint8_t shown[rec::kNameSize];
        size_t n = 0;
        for (; n < nameBytes.size() && n < rec::kNameSize; ++n) {
            const auto b = static_cast<uint8_t>(nameBytes[n]);
            // Name bytes below 16 are shown as spaces before the conversion to edit text.
            shown[n] = b < 16 ? uint8_t{' '} : b;
        }
        const std::string name = Trim(cmcSegment::ToEditText(shown, n));
        // A frequency that is a multiple of 5000 Hz gets step 5.00, else a multiple of 6250 Hz
        // gets 6.25, else 2.50: 462562500 is 6250 * 74010, so it gets 6.25.
        const char* step = rx % 5000 == 0 ? "5.00" : rx % 6250 == 0 ? "6.25" : "2.50";
        out += std::to_string(location) + "," + Quoted(name) + "," + Mhz(rx) + "," + duplex + "," +
               offset + "," + tone + "," + rTone + "," + cTone + "," + code + "," + polarity + "," +
               (r.Get(F::Nar) ? "NFM" : "FM") + "," + step + "," + (r.Get(F::ScnEna) ? "S" : "") +
               ",\r\n";
        ++location;
    }
    return out;
}

// Drops every conventional entry from the channel list, closes the gaps and renumbers each image
// byte that holds a list position. It then clears all conventional records to their defaults and
// sets the conventional count to zero.
void indChannelCsv::RemoveConventional(cmcEeprom& image) {
    const int length = wa::ListLength(image);
    // Old list position to new position, with 255 for a removed entry.
    int newPos[wa::kListLength];
    std::vector<wa::ListEntry> kept;
    for (int p = 0; p < length; ++p) {
        const wa::ListEntry e = wa::Entry(image, p);
        if (e.code == wa::kCodeConv) {
            newPos[p] = 255;
        } else {
            newPos[p] = static_cast<int>(kept.size());
            kept.push_back(e);
        }
    }
    // With no conventional entry in the list nothing changes.
    if (static_cast<int>(kept.size()) == length) return;
    auto renumber = [&](uint8_t ref) -> uint8_t {
        // Only values below the list length are positions; larger values such as 255 are kept as
        // they are, and a reference to a removed entry becomes 255.
        return ref < length ? static_cast<uint8_t>(newPos[ref]) : ref;
    };
    for (int32_t at : kSpecials) image.SetByte(at, renumber(image.GetByte(at)));
    // The position at 328 counts only while bit 5 of byte 338 is set; if its entry was removed,
    // the position is set to 0 and the bit is cleared.
    if (image.GetByte(kHeld328Flag) & 0x20) {
        const uint8_t held = renumber(image.GetByte(kHeld328));
        if (held == 255) {
            image.SetByte(kHeld328, 0);
            image.SetByte(kHeld328Flag, image.GetByte(kHeld328Flag) & ~0x20);
        } else {
            image.SetByte(kHeld328, held);
        }
    }
    for (int system = 0; system < wa::kSystemCount; ++system) {
        if (system == kConv) continue;
        const int count = wa::ListCount(image, 1 + system);
        for (int i = 0; i < count && i < wa::kRecordsPerSystem; ++i) {
            // In each record of the other systems, byte 10 holds a channel-list position and is
            // renumbered.
            const int32_t at = wa::RecordAddress(system, i) + 10;
            image.SetByte(at, renumber(image.GetByte(at)));
        }
    }
    // The kept entries move to the front in their old order, and the rest of the list is filled
    // with {0, 255}.
    for (int p = 0; p < wa::kListLength; ++p)
        wa::SetEntry(image, p, p < int(kept.size()) ? kept[size_t(p)] : wa::ListEntry{0, 255});
    // The conventional count is read before it is set to 0, so every record that was in use is
    // cleared.
    const int conv = wa::ListCount(image, 1 + kConv);
    for (int i = 0; i < conv && i < wa::kRecordsPerSystem; ++i)
        ClearEntry(image, kKindChannel1, i, kContext);
    wa::SetListCount(image, 1 + kConv, 0);
    wa::SetListCount(image, wa::kListChannels, static_cast<int>(kept.size()));
}

// Notes carry a line and a text; their last field is true for rows or files not taken and false
// for values that were changed.
indChannelCsv::ImportResult indChannelCsv::Import(cmcEeprom& image, std::string_view text,
                                                  bool append) {
    ImportResult result;
    const std::vector<Row> rows = SplitRows(text);
    std::map<std::string, size_t> columns;
    if (!rows.empty()) {
        // Header names are trimmed; with a duplicate name, the first column of that name is used.
        for (size_t i = 0; i < rows[0].fields.size(); ++i)
            columns.emplace(Trim(rows[0].fields[i]), i);
    }
    // A missing Frequency column ends the import before anything is removed, so the image stays as
    // it was.
    if (!columns.contains("Frequency")) {
        result.badHeader = true;
        result.notes.push_back({rows.empty() ? 1 : rows[0].line,
                                "the first line names no Frequency column; nothing was taken",
                                true});
        return result;
    }
    // The old conventional channels are removed only once the header is known to be good, and rows
    // refused later do not bring them back.
    if (!append) RemoveConventional(image);
    const std::vector<std::string> tones = ToneNames();
    for (size_t i = 1; i < rows.size(); ++i) {
        const Row& row = rows[i];
        Wanted w;
        std::string why;
        if (!Parse(columns, row, tones, &w, &why)) {
            result.notes.push_back({row.line, why, true});
            ++result.refused;
            continue;
        }
        std::vector<std::string> changes;
        if (MakeChannel(image, w, &changes) < 0) {
            result.full = true;
            // left counts this row and all later ones: with 11 records and a full list at i = 4,
            // left is 7, and the note names this row and 6 later rows.
            const size_t left = rows.size() - i;
            result.notes.push_back({row.line,
                                    "the channel list is full (" +
                                        std::to_string(wa::kChannelLimit) +
                                        " channels of all systems); this row and " +
                                        std::to_string(left - 1) + " later rows were not taken",
                                    true});
            result.refused += static_cast<int>(left);
            break;
        }
        ++result.taken;
        for (const std::string& c : changes) result.notes.push_back({row.line, c, false});
    }
    return result;
}
