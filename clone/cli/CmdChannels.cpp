// q58clone channels FILE: the channels of all four systems from the expanded working area, one
// line each in list order, tab-separated with a header line:
//
//   position  system  name  rx_mhz  tx_mhz  rx_tone  tx_tone
//
// Frequencies in MHz with six decimals (empty when not set; an LTR channel shows its repeater's
// frequencies); tones "off", "T<n>" (analogue tone number) or "D<ooo>N" / "D<ooo>I" (digital
// code, normal or inverted); "-" where the system has no tone.
#include <cstdio>
#include <string>

#include "clone/cli/CliDocument.h"
#include "clone/cli/Commands.h"
#include "clone/model/indChRecord.h"
#include "clone/model/indWorkArea.h"

namespace q58cli {

namespace {

const char* const kSystemNames[wa::kSystemCount] = {"Passport", "LTR", "Conv.", "SmarTrunk"};

std::string Mhz(uint32_t hz) {
    if (hz == 0) return "";
    char text[32];
    std::snprintf(text, sizeof text, "%u.%06u", hz / 1000000, hz % 1000000);
    return text;
}

std::string Tone(uint32_t setting) {
    const unsigned first = setting >> 8;
    if (first & 0x80) {
        const unsigned code = setting & 0x1FF;
        char text[16];
        std::snprintf(text, sizeof text, "D%o%o%o%c", (code >> 6) & 7, (code >> 3) & 7, code & 7,
                      (first & 0x10) ? 'I' : 'N');
        return text;
    }
    if (first & 0x40) return "T" + std::to_string(setting & 0xFF);
    return "off";
}

// Tabs and line ends in a name would break the columns; other bytes pass unchanged.
std::string Field(std::string_view text) {
    std::string s(text);
    while (!s.empty() && (s.back() == ' ' || s.back() == 0)) s.pop_back();
    for (char& c : s) {
        if (c == '\t' || c == '\n' || c == '\r' || c == 0) c = ' ';
    }
    return s;
}

}  // namespace

int RunChannels(const CliOptions& options, const CliSettings&) {
    auto document = NewDocument();
    const int result = OpenDocument(*document, options.file);
    if (result != 0) return result;
    const cmcEeprom& image = document->Working();
    std::printf("position\tsystem\tname\trx_mhz\ttx_mhz\trx_tone\ttx_tone\n");
    const int length = wa::ListLength(image);
    indChRecord r;
    for (int p = 0; p < length; ++p) {
        if (!r.Load(image, kKindListEntry, p, {})) continue;
        uint32_t rx = r.Get(indField::FreqR), tx = r.Get(indField::FreqT);
        if (r.System() == 1) {
            indChRecord rpt;
            const wa::ListEntry e = wa::Entry(image, p);
            const uint32_t n = r.Get(indField::Rpt);
            rx = tx = 0;
            if (n >= 1 && n <= 20 && rpt.Load(image, kKindRepeater, n - 1, {1, 1, e.index})) {
                rx = rpt.Get(indField::RptFreqR);
                tx = rpt.Get(indField::RptFreqT);
            }
        }
        const bool tones = r.System() >= 2;
        std::printf("%d\t%s\t%s\t%s\t%s\t%s\t%s\n", p + 1, kSystemNames[r.System()],
                    Field(r.Text(indField::Name)).c_str(), Mhz(rx).c_str(), Mhz(tx).c_str(),
                    tones ? Tone(r.Get(indField::ToneR)).c_str() : "-",
                    tones ? Tone(r.Get(indField::ToneT)).c_str() : "-");
    }
    return StandardOutputWritten() ? 0 : kExitCannotWrite;
}

}  // namespace q58cli
