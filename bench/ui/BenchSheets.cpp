/*
 * Builds overlay text for the benchmark sheets, installs it as the program's text table, and
 * provides a host whose document holds the simulator's full memory. InstallOverlay must run before
 * any sheet is created, since sheets are read from the registered table. Host registers itself
 * with the cell handler and subscribes to the event manager on construction and undoes both on
 * destruction, so an event manager must already exist for the subscription to happen.
 */
#include "BenchSheets.h"

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "clone/cells/cmcCellNames.h"
#include "clone/cells/cmcEvMan.h"
#include "clone/cells/cmcFCache.h"
#include "clone/cells/cmcRecordKind.h"
#include "clone/model/indWorkArea.h"
#include "clone/text/cmcGTex.h"
#include "tools/radiosim/DefaultMemory.h"

namespace benchsheets {

std::string ChannelSheet(int rows, int cols) {
    std::ostringstream s;
    s << "#GB_Ch" << rows << "_Style\n(TitleString=Channels)(FixedCols=1)(FixedRows=1)"
      << "(MultiSelect=Line)\n";
    s << "#GB_Ch" << rows << "_BasicCell\n{-<WH}\n";
    s << "#GB_Ch" << rows << "_Cells\n";
    for (int c = 0; c < cols; ++c)
        s << (c ? "|" : "") << "{^B(Color=clBtnFace)}"
          << cmcCellNames::KeyName(CL_Mch_No + c).substr(7);
    s << "\n:(LoopFrom " << rows << ")\n";
    s << "{>B(Color=clBtnFace)(%CT_Mch.CL_Mch_No[0])}000";
    for (int c = 1; c < cols; ++c)
        s << "|{S(%CT_Mch." << cmcCellNames::KeyName(CL_Mch_No + c) << "[0])}0000000000";
    s << "\n:(LoopTo)\n#\n";
    return s.str();
}

std::string SettingsSheet() {
    return "#GB_Settings_Style\n"
           "(TitleString=Settings)(FixedCols=1)\n"
           "#GB_Settings_BasicCell\n"
           "{-<WH}\n"
           "#GB_Settings_Cells\n"
           "{(Color=clBtnFace)}Clone comment|{S(%CL_Comm_CloneComment1)}WWWWWWWWWWWWWWWW\n"
           "{(Color=clBtnFace)}Ringer|{S(%CL_SetM_RingerOn)}WWWWWWWW\n"
           "{(Color=clBtnFace)}Backlight|{S(%CL_SetM_Backlight)}WWWWWWWW\n"
           "{(Color=clBtnFace)}Beep|{S(%CL_SetM_BeepOn)}WWWWWWWW\n"
           "#\n";
}

void InstallOverlay(const std::string& extra) {
    std::ifstream in(std::string(Q58_BIN_DIR) + "/PGQ58LM.OVL", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string end = "#End_Of_Ovl";
    // Cutting from the last end marker onward puts the extra entries before the marker, which is
    // then appended again; without a marker the extras are simply appended.
    if (const auto at = text.rfind(end); at != std::string::npos) text.erase(at);
    text += extra + end + "\n";
    char path[] = "/tmp/q58sheetsXXXXXX";
    const int fd = mkstemp(path);
    if (fd >= 0) {
        FILE* f = fdopen(fd, "wb");
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }
    // The atexit lambda captures nothing, so the path must live in a static; it holds the last
    // file written.
    static std::string file;
    file = path;
    std::atexit([] { unlink(file.c_str()); });
    // Static because its address stays registered after this call returns.
    static cmcGTex table;
    table.SetFile(path);
    RegisterGTex(&table);
    cmcFCache::Instance().Clear();
}

Host::Host() {
    m_doc.SetInitialFolder(Q58_BIN_DIR);
    m_doc.BuildUp(0);
    const radiosim::Memory memory = radiosim::buildDefaultMemory(radiosim::kMaxChannels, 3);
    cmcEeprom image;
    image.SetSize(static_cast<int32_t>(memory.size()));
    for (size_t i = 0; i < memory.size(); ++i) image.SetByte(static_cast<int32_t>(i), memory[i]);
    m_doc.TakeRead(image);
    // The cell handler keeps this pointer until the destructor clears it, so the Host must outlive
    // every sheet.
    indActiveCell::SetHost(this);
    if (auto* ev = cmcEvMan::Instance()) ev->Subscribe(&Host::OnEvent, this);
}

Host::~Host() {
    if (auto* ev = cmcEvMan::Instance()) ev->Unsubscribe(&Host::OnEvent, this);
    indActiveCell::SetHost(nullptr);
}

void Host::OnEvent(void*, const cmcEvent& e) {
    auto* ev = cmcEvMan::Instance();
    // Answers as the conventional list, 'C', so the handler serves every sheet from that channel
    // list.
    if (e.number == kEvListNumber) ev->Answer(1 + wa::SystemOfLetter('C'));
    if (e.number == kEvAskSheetLetter) ev->Answer('C');
}

}  // namespace benchsheets
