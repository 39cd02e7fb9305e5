/*
 * Decides which sheets of a working image hold errors or warnings and collects them into an
 * indWarnResult. Run first walks the check lines. Each line becomes a cell served through
 * indActiveCell, whose result bits mark it as an error or a warning, and labelled cells add their
 * sheet link plus findings from indDataChecks. When the image has a work area, four built-in
 * checks then read bytes directly (seed frequencies, station texts, and each channel system
 * through SystemFails and ChannelFails), and each adds a link with no details. indActiveCell needs
 * a registered host while cells are served, and RunOnDocument supplies one when none exists.
 */
#include "clone/cells/indWarnCheck.h"

#include <algorithm>

#include "clone/cells/cmcCellCapsule.h"
#include "clone/cells/cmcCellObj.h"
#include "clone/cells/indActiveCell.h"
#include "clone/cells/indDataChecks.h"
#include "clone/image/cmcEeprom.h"
#include "clone/model/indDocument.h"
#include "clone/model/indWorkArea.h"
#include "clone/text/cmcGTex.h"

namespace {

// These are the sheet links the built-in seed and station checks report; they carry no findings,
// so their detail lists stay empty.
constexpr const char* kSeedLink = "[St_Mch]GI_Sheet_SeedFreq,S 5";
constexpr const char* kStationLink = "[St_Mch]GI_Sheet_AsidText,A 10";
constexpr int32_t kFirstSpecial = 832;  // channel-list position of the first special channel

// Offsets inside a system record.
constexpr int32_t kFlags6 = 6;
constexpr int32_t kFlags7 = 7;
constexpr int32_t kName = 16;
constexpr int32_t kNameLength = 8;
constexpr int32_t kRepeaterNo = 28;  // LTR; with +29..+31 the receive frequency of C and T
constexpr int32_t kPassportFreq = 30;
constexpr int32_t kTalkGroupCount = 268;
constexpr int32_t kTalkGroups = 302;  // entry j: two bytes, then an 8-character tag
constexpr int32_t kTalkGroupSize = 10;
// For system 0, TalkGroupId reads 16 bits here; for the other systems it reads only the second
// byte of each entry. Entry j sits at record + 2802 + 2j, so j = 2 is at record + 2806.
constexpr int32_t kTalkGroupIds = 2802;  // 16 bits per entry
// Caps the count byte at kTalkGroupCount, so a damaged count cannot walk past 250 entries.
constexpr int kMaxTalkGroups = 250;

// True when all n bytes from a are zero, which is how a value that was never set reads.
bool AllZero(const cmcEeprom& image, int32_t a, int n) {
    for (int i = 0; i < n; ++i)
        if (image.GetByte(a + i) != 0) return false;
    return true;
}

// A text that shows nothing: blanks, or never written (0).
bool AllBlank(const cmcEeprom& image, int32_t a, int n) {
    for (int i = 0; i < n; ++i) {
        const uint8_t c = image.GetByte(a + i);
        if (c != ' ' && c != 0) return false;
    }
    return true;
}

// Gives the id of talk group j: the 16-bit value for system 0, only the byte at a + 1 for other
// systems.
int TalkGroupId(const cmcEeprom& image, int32_t record, int system, int j) {
    const int32_t a = record + kTalkGroupIds + 2 * j;
    return system == 0 ? wa::Get16(image, a) : image.GetByte(a + 1);
}

// Registers a host over one document while it lives (q58clone has no editor window).
class DocumentHost final : public indQuietHost {
  public:
    // Registering here and clearing in the destructor ties the host registration to this object's
    // scope.
    explicit DocumentHost(indDocument& document) : m_document(document) {
        indActiveCell::SetHost(this);
    }
    // Clears the registration unconditionally, so a host that was registered before would be lost;
    // RunOnDocument builds one only when none exists.
    ~DocumentHost() override { indActiveCell::SetHost(nullptr); }
    indDocument& Document() override { return m_document; }

  private:
    indDocument& m_document;
};

}  // namespace

// Only the low two bits count. System 2 gives "[St_Mch]GI_Sheet_Mch,C 3", and system 6 gives the
// same link as system 2.
std::string indWarnCheck::SystemLink(int system) {
    static const char kLetters[] = "PLCT";
    return std::string("[St_Mch]GI_Sheet_Mch,") + kLetters[system & 3] + ' ' +
           std::to_string((system & 3) + 1);
}

// Fails when any used seed slot has four zero bytes. The used count from the list is capped at
// kSeedCount, so a damaged count reads no further.
bool indWarnCheck::SeedFrequenciesFail(const cmcEeprom& image) {
    const int n = std::min<int>(wa::ListCount(image, wa::kListSeeds), wa::kSeedCount);
    for (int i = 0; i < n; ++i)
        if (AllZero(image, wa::kSeeds + 4 * i, 4)) return true;
    return false;
}

// Fails when the first byte of any used station entry is zero; entries are kStationSize bytes
// apart.
bool indWarnCheck::StationTextsFail(const cmcEeprom& image) {
    const int n = std::min<int>(wa::ListCount(image, wa::kListStations), wa::kStationCount);
    for (int j = 0; j < n; ++j)
        if (image.GetByte(wa::kStations + wa::kStationSize * j) == 0) return true;
    return false;
}

// The first rule that matches returns true, so later rules are not read. Every system needs a
// visible name, system 0 a nonzero passport frequency, and systems 2 and 3 nonzero bytes at
// kRepeaterNo to +3.
bool indWarnCheck::ChannelFails(const cmcEeprom& image, int system, int k) {
    const int32_t r = wa::RecordAddress(system, k);
    if (AllBlank(image, r + kName, kNameLength)) return true;
    if (system == 0 && AllZero(image, r + kPassportFreq, 4)) return true;
    if ((system == 2 || system == 3) && AllZero(image, r + kRepeaterNo, 4)) return true;
    if (system == 0 || system == 1) {
        // Systems 0 and 1 need at least one talk group.
        const int e = std::min<int>(image.GetByte(r + kTalkGroupCount), kMaxTalkGroups);
        if (e == 0) return true;
        // With bit 0x40 of the kFlags7 byte set, a first talk group whose two leading bytes are
        // both 0xFF fails.
        if ((image.GetByte(r + kFlags7) & 0x40) &&
            (image.GetByte(r + kTalkGroups) == 0xFF && image.GetByte(r + kTalkGroups + 1) == 0xFF))
            return true;
        // With bit 0x01 of the kFlags6 byte set, there must be more than two talk groups and id 2
        // must not be below id 1. For example, ids 5 then 3 fail.
        if ((image.GetByte(r + kFlags6) & 0x01) &&
            !(e > 2 && TalkGroupId(image, r, system, 2) >= TalkGroupId(image, r, system, 1)))
            return true;
        // Each talk group needs a nonzero id, nonzero leading bytes and a visible tag. Entry 1 is
        // at r + 312, with its tag at r + 314.
        for (int j = 0; j < e; ++j) {
            const int32_t t = r + kTalkGroups + kTalkGroupSize * j;
            if (TalkGroupId(image, r, system, j) == 0) return true;
            if (AllZero(image, t, 2)) return true;
            if (AllBlank(image, t + 2, 8)) return true;
        }
    }
    // System 1 needs one of twenty 32-bit values at r + 68, r + 78, up to r + 258 to be nonzero
    // with its top bit clear, and a repeater number from 1 to 20.
    if (system == 1) {
        bool anyRepeater = false;
        for (int n = 1; n <= 20 && !anyRepeater; ++n) {
            const uint32_t f = wa::Get32(image, r + 58 + 10 * n);
            anyRepeater = f != 0 && !(f & 0x80000000u);
        }
        if (!anyRepeater) return true;
        const int number = image.GetByte(r + kRepeaterNo);
        if (number == 0 || number > 20) return true;
    }
    return false;
}

bool indWarnCheck::SystemFails(const cmcEeprom& image, int system) {
    // Any system fails while this byte is 0xFF and the channel list is not empty, so this one
    // condition marks all four system links.
    if (image.GetByte(kFirstSpecial) == 0xFF && wa::ListCount(image, wa::kListChannels) != 0)
        return true;
    // Records beyond kRecordsPerSystem are not checked even if the list count says more.
    const int n =
        std::min<int>(wa::ListCount(image, wa::kListSystem0 + system), wa::kRecordsPerSystem);
    for (int k = 0; k < n; ++k)
        if (ChannelFails(image, system, k)) return true;
    return false;
}

std::vector<std::string> indWarnCheck::OverlayLines() {
    std::vector<std::string> lines;
    // An overlay without the key gives no lines, and Run then does only the built-in checks.
    if (!GTex().HasKey(kListKey)) return lines;
    // The assembled text always ends in a "#" line; the bound only guards a damaged file.
    for (int n = 0; n < 10000; ++n) {
        std::string line = GTex().GetText(kListKey, n);
        // Strips a carriage return left by CRLF text, so the '#' test and the cell parser see the
        // bare line.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line.front() == '#') break;
        lines.push_back(std::move(line));
    }
    return lines;
}

indWarnResult indWarnCheck::Run(const std::vector<std::string>& checkLines,
                                const cmcEeprom& image) {
    indWarnResult out;
    // A line starting with '#' ends the list here too, so lists passed in directly stop there as
    // well.
    for (const std::string& line : checkLines) {
        if (!line.empty() && line.front() == '#') break;
        cmcCellObj cell;
        cell.ParseItem(line);
        // Empty lines are skipped after parsing and count as neither error nor warning.
        if (line.empty()) continue;
        cmcCellCapsule capsule;
        capsule.cell = &cell;
        capsule.keyCode = 0;
        indActiveCell::Serve(capsule, false);
        // kMarkBit3 means an error, otherwise kMarkBit2 means a warning; a cell with both counts
        // only as an error.
        const bool error = capsule.resultBits & cmcCellCapsule::kMarkBit3;
        if (!error && !(capsule.resultBits & cmcCellCapsule::kMarkBit2)) continue;
        (error ? out.errorCount : out.warningCount)++;
        if (!cell.label) continue;
        (error ? out.errors : out.warnings).push_back(*cell.label);
        std::vector<std::string> details;
        // Inside an error check, findings that are not errors themselves get the "(warning) "
        // prefix; in a warning check no finding is prefixed.
        for (const indCheckFinding& f : indDataChecks::Run(cell.key, cell.argument, image))
            details.push_back(f.error || !error ? f.what : "(warning) " + f.what);
        (error ? out.errorDetails : out.warningDetails).push_back(std::move(details));
    }
    // Without a work area the built-in checks are skipped and only the cell results are returned.
    if (!wa::HasWorkArea(image)) return out;
    out.errorDetails.resize(out.errors.size());
    if (SeedFrequenciesFail(image)) {
        out.errors.push_back(kSeedLink);
        ++out.errorCount;
    }
    if (StationTextsFail(image)) {
        out.errors.push_back(kStationLink);
        ++out.errorCount;
    }
    for (int s = 0; s < wa::kSystemCount; ++s) {
        if (SystemFails(image, s)) {
            out.errors.push_back(SystemLink(s));
            ++out.errorCount;
        }
    }
    // Gives each built-in link an empty detail list at the same index as its link.
    out.errorDetails.resize(out.errors.size());
    return out;
}

indWarnResult indWarnCheck::Run(const cmcEeprom& image) {
    return Run(OverlayLines(), image);
}

indWarnResult indWarnCheck::RunOnDocument(indDocument& document) {
    // An existing host is used as it is, since a DocumentHost would replace it and then clear it.
    if (indActiveCell::Host()) return Run(document.Working());
    // The host stays registered until Run has returned, and is unregistered when it leaves scope.
    DocumentHost host(document);
    return Run(document.Working());
}
