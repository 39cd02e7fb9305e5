// Fuzz target for the cell item parser: any text, parsed item by item as a sheet row, ends
// without a crash, a read past the end or a leak; the rest of each item is a tail of the text.
// Unknown names and bad row variables are reported to a handler here instead of ending the
// process. The same text also goes through the segment editing form and the codecs' entries.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "clone/cells/cmcCellNames.h"
#include "clone/cells/cmcCellObj.h"
#include "clone/cells/cmcCodec.h"
#include "clone/cells/cmcFCache.h"
#include "clone/cells/cmcSegment.h"
#include "clone/text/cmcGTex.h"

namespace {

const char kOverlay[] =
    "#CellModel_A\n"
    "S>(Color=clRed)(Font=ANSI_CHARSET,Arial,clBlue,-13,,fsBold,fpFixed)\n"
    "#CellModel_B\n"
    "($A)B(Font=,,,,%150)(PopupMenu=GI_PMenu_X)\n"
    "#CellModel_Loop\n"
    "($Loop)\n"
    "#GI_AppInd_TimerOff\n"
    "OFF\n"
    "#GI_Sheet_Sel_Mch_CTone_Cells\n"
    "{(%Flex0[52])}OFF|{(%Flex0[0])}67.0|{(%Flex0[1])}69.3\n"
    "#GI_Sheet_Sel_Mch_ScramCode_Cells\n"
    "{(%Flex0[0])}Inv|{(%Flex0[1])}Code\n"
    "#End_Of_Ovl\n";
const char kHelp[] =
    "#GI_AppItem_Ctcss\n"
    "67.0,69.3,71.9\n"
    "74.4,77.0\n"
    "#End_Of_Ovl\n";

std::string WriteScratch(const char* name, const char* text) {
    const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    const std::string path =
        std::string(folder) + "/q58_fuzz_cellitem_" + std::to_string(getpid()) + name;
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(text, 1, std::strlen(text), f);
        std::fclose(f);
    }
    return path;
}

void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    static const std::string text = WriteScratch(".OVL", kOverlay);
    static const std::string help = WriteScratch("HELP.OVL", kHelp);
    std::atexit([] {
        std::remove(text.c_str());
        std::remove(help.c_str());
    });
    GTex().SetFile(text);
    HelpGTex().SetFile(help);
    cmcCellErrors::SetHandler([](const std::string&) {});
}

void Check(bool ok) {
    if (!ok) std::abort();
}

void ParseRow(std::string_view text) {
    int32_t vars[cmcCellObj::kRowVariables] = {};
    cmcCellObj parent;
    parent.ParseItem("{($B)(%CT_Mch.CL_Mch_No[2]:p)}parent", vars);
    cmcCellObj cell;
    std::string_view rest = text;
    for (int items = 0; items < 4096; ++items) {
        const std::string_view before = rest;
        const std::string_view split = cell.ParseItem(rest, nullptr, nullptr, true);
        rest = cell.ParseItem(rest, (items & 1) ? vars : nullptr, (items & 2) ? &parent : nullptr);
        Check(rest.data() == split.data() && rest.size() == split.size());
        Check(rest.data() >= text.data() && rest.data() + rest.size() == text.data() + text.size());
        Check(rest.size() < before.size() || before.empty());
        Check(cell.category >= 0 && cell.category <= CT_Count);
        Check(cell.key >= 0 && cell.key <= CL_Count);
        (void)cell.PopupMenuName();
        if (rest.empty()) break;
    }
}

void Codecs(std::string_view text) {
    cmcCellCapsule cap;
    cap.answerState = cmcCellCapsule::kAnswerText;
    cap.enteredText.assign(text.substr(0, 64));
    uint8_t result = 0;
    int32_t v = 5;
    cmcCodec::Integer(cap, v, cmcCodec::IntParams::SignedByte(), result);
    Check(v >= -128 && v <= 127);
    v = 0;
    cmcCodec::Decimal(cap, v, {6, 4, -99.975, 99.975, 12500, 1, true, false}, result);
    Check(v >= -99975000 && v <= 99975000);
    v = 1;
    cmcCodec::Timer(cap, v, CL_Mch_Tot, result);
    Check(v >= 0 && v <= 255);
    v = 100;
    cmcCodec::Timer(cap, v, CL_DtmfDe_Idle, result);
    Check(v >= 100 && v <= 32767);
    cmcCodec::FreqChannel ch;
    cmcCodec::Frequency(cap, ch, false, 600000, result);
    Check(ch.rx >= 0 && ch.rx <= cmcCodec::kMaxEnteredFrequency);
    cmcCodec::ToneSetting rx, tx;
    cmcCodec::Tone(cap, rx, tx, false, result);
    v = 0;
    cmcCodec::RunTime(cap, v, true, result);
    Check(v >= 0 && v <= cmcCodec::kMaxRunTime);
    v = 0;
    cmcCodec::ScramblerCode(cap, v, result);
    Check(v >= 0 && v <= 255);
    uint8_t code[10] = {};
    uint8_t count = 0;
    cmcCodec::SignalCode(cap, code, sizeof code, count, result);
    Check(count <= sizeof code);
    uint8_t digits[6] = {};
    cmcCodec::DigitCode(cap, digits, sizeof digits, true, result);
    for (uint8_t d : digits) Check(d < 16);
    uint8_t name[8] = {};
    cmcCodec::SegmentText(cap, name, sizeof name, true, nullptr, result);
}

void SegmentForm(std::string_view text) {
    const std::vector<uint8_t> bytes = cmcSegment::FromEditText(text);
    Check(bytes.size() <= cmcSegment::kMaxEditText);
    // Any stored name that reads back from the editing form survives another round.
    const std::string form = cmcSegment::ToEditText(bytes.data(), bytes.size());
    Check(form.size() <= cmcSegment::kMaxEditText);
    const std::vector<uint8_t> again = cmcSegment::FromEditText(form);
    const std::string form2 = cmcSegment::ToEditText(again.data(), again.size());
    Check(form == form2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup();
    // An exactly sized copy, so that any read past the text's end is caught.
    std::vector<char> copy(data, data + size);
    const std::string_view text(copy.data(), copy.size());
    ParseRow(text);
    Codecs(text);
    SegmentForm(text);
    cmcCellFont font;
    font.ApplyFields(text);
    return 0;
}
