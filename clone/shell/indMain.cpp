#include "clone/shell/indMain.h"

#include <algorithm>
#include <cctype>

#include "clone/shell/TForm1.h"
#include "clone/text/cmcGTex.h"
#include "platform/Messages.h"

namespace {

// The second typed word and its line are put together at run time, so that neither stands in the
// program as plain text.
std::string Assemble(const char* reversed) {
    std::string s(reversed);
    std::reverse(s.begin(), s.end());
    return s;
}

void Shift(std::string& buffer, char c, size_t size) {
    buffer += c;
    if (buffer.size() > size) buffer.erase(0, buffer.size() - size);
}

}  // namespace

indMain::indMain(const std::string& model, size_t dataSize) : m_model(model), m_dataSize(dataSize) {
    const std::string folder = platform::executableFolder() + "/";
    GTex().SetFile(folder + model + ".OVL");
    HelpGTex().SetFile(folder + model + "HELP.OVL");
}

void indMain::BuildUI(TForm1& form, const QStringList& arguments) {
    m_form = &form;
    for (const QString& arg : arguments) {
        if (arg.toLower() == kMakerSwitch) RequestMakerMode();
    }
}

void indMain::RequestMakerMode() {
    if (m_makerMode) return;
    const auto answer = platform::showMessage(
        GTex().GetText("GI_Sys_AppTitle"), GTex().GetTextBlock("GI_Mess_Maker_Caution"),
        platform::MsgIcon::Warning, platform::MsgButtons::OkCancel);
    if (answer != platform::MsgAnswer::Ok) return;
    m_makerMode = true;
    if (m_form) {
        m_form->RefreshUI();
        m_form->AppendMakerPanel(GTex().GetText("GI_StatusPanel_Maker"));
    }
}

void indMain::CharTyped(char c) {
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    Shift(m_typed7, lower, 7);
    Shift(m_typed32, lower, 32);
    if (m_typed7 == std::string(kMakerSwitch + 1)) RequestMakerMode();
    static const std::string word = Assemble("maetaxev");
    if (m_typed32.size() >= word.size() &&
        m_typed32.compare(m_typed32.size() - word.size(), word.size(), word) == 0) {
        m_typed32.clear();
        platform::showMessage(platform::executableFileName(),
                              Assemble(".maet erawtfos oidar axeV eht yb ,xuniL rof MLi85Q-GP"),
                              platform::MsgIcon::Information, platform::MsgButtons::Ok);
    }
}
