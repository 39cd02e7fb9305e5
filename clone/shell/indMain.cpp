/*
 * Joins the editor's main window to the stored settings: the constructor names both overlay files,
 * BuildUI copies indEnviron's settings into m_settings, builds cuiMain on them and routes
 * set-window placements to the edit-form positions, and QueryClose copies the edited settings back
 * once the editor agrees to close. Maker mode comes from the command-line switch or from typing,
 * and each request asks the user first.
 */
#include "clone/shell/indMain.h"

#include <algorithm>
#include <cctype>

#include <QTimer>

#include "clone/shell/TForm1.h"
#include "clone/shell/indEnviron.h"
#include "clone/text/cmcGTex.h"
#include "clone/ui/cuiSetWin.h"
#include "platform/Messages.h"
#include "platform/QtPlatform.h"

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
    // Keeps only the last size characters: with size 7 an eighth character drops the first.
    if (buffer.size() > size) buffer.erase(0, buffer.size() - size);
}

}  // namespace

indMain::indMain(const std::string& model, size_t dataSize) : m_model(model), m_dataSize(dataSize) {
    const std::string folder = cuiMain::DataFolder(model) + "/";
    GTex().SetFile(folder + model + ".OVL");
    HelpGTex().SetFile(folder + model + "HELP.OVL");
}

indMain::~indMain() {
    ReleaseUI();
}

void indMain::ReleaseUI() {
    m_editor.reset();
    // Replaces the store, whose callbacks hold env by reference, with an empty one.
    cuiSetWin::SetPlacementStore({});
}

namespace {

void ToEditor(const indEnviron& env, cuiSettings& s) {
    s.ComPort = env.ComPort;
    s.ComSpeedHigh = env.ComSpeedHigh;
    s.ClonePwd = env.ClonePwd;
    s.CurrentDirectory = env.CurrentDirectory;
    s.Recent.clear();
    for (int i = 0; i < cmcRecent::kMaxCount; ++i) {
        const std::string path = env.Recent.Path(i);
        // Stops at the first empty path, which Path returns past the count.
        if (path.empty()) break;
        s.Recent.push_back(path);
    }
    s.FontSizePercentage = env.FontSizePercentage;
    s.ToolbarVisible = env.ToolbarVisible;
    s.SplitterV = env.SplitterV;
    s.ModelType = env.ModelType;
    // FromEditor does not copy SafeWrite back, and Save never writes it.
    s.SafeWrite = env.SafeWrite;
}

void FromEditor(const cuiSettings& s, indEnviron& env) {
    env.ComPort = s.ComPort;
    env.ComSpeedHigh = s.ComSpeedHigh;
    env.ClonePwd = s.ClonePwd;
    env.CurrentDirectory = s.CurrentDirectory;
    env.Recent.Clear();
    // Rebuilt through AddEnd, so paths equal with letter case ignored collapse and the list is cut
    // to ten.
    for (const std::string& path : s.Recent) env.Recent.AddEnd(path);
    env.FontSizePercentage = s.FontSizePercentage;
    env.ToolbarVisible = s.ToolbarVisible;
    env.SplitterV = s.SplitterV;
    env.ModelType = static_cast<uint8_t>(s.ModelType);
}

// Window states as the edit-form positions store them.
constexpr int kStateNormal = 0;
constexpr int kStateMaximised = 2;

// The set windows keep their placements among the edit-form positions, by sheet key: position,
// size and state in the settings, the cursor for the run of the program.
void ConnectSetWindowPlacements(indEnviron& env) {
    cuiSetWin::PlacementStore store;
    store.load = [&env](const std::string& key) -> std::optional<cuiSetWin::Placement> {
        const indEnviron::FormPosition f = env.FormPos(key);
        // A placement missing from the settings, or without a positive size, gives none.
        if (!f.stored || f.width <= 0 || f.height <= 0) return std::nullopt;
        cuiSetWin::Placement p;
        p.geometry = QRect(f.left, f.top, f.width, f.height);
        // Only maximised survives: any other state is stored as normal, so a minimised window
        // comes back normal.
        p.state = f.windowState == kStateMaximised ? Qt::WindowMaximized : Qt::WindowNoState;
        // The cursor values exist only for forms stored during this run; a form loaded from the
        // settings gives -1 for all four.
        p.cursor = {f.extra[0], f.extra[1], f.extra[2], f.extra[3]};
        return p;
    };
    store.store = [&env](const std::string& key, const cuiSetWin::Placement& p) {
        const int extra[4] = {p.cursor.col, p.cursor.row, p.cursor.leftCol, p.cursor.topRow};
        const int state = (p.state & Qt::WindowMaximized) ? kStateMaximised : kStateNormal;
        env.StoreFormPos(key, p.geometry.x(), p.geometry.y(), p.geometry.width(),
                         p.geometry.height(), extra, state, true);
    };
    cuiSetWin::SetPlacementStore(std::move(store));
}

}  // namespace

std::string indMain::FileArgument(const QStringList& arguments) {
    // Starts at 1 to skip the program; the lowered comparison also skips the switch written in
    // capitals.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i].toLower() != kMakerSwitch) return platform::toAnsi(arguments[i]);
    }
    return {};
}

void indMain::BuildUI(TForm1& form, indEnviron& env, const QStringList& arguments) {
    m_form = &form;
    ToEditor(env, m_settings);
    m_editor = std::make_unique<cuiMain>(m_model, static_cast<int32_t>(m_dataSize), m_settings);
    m_editor->portMap = env.PortMap();
    ConnectSetWindowPlacements(env);
    m_editor->BuildUI(form, form.TreeImages(), form.ToolBarImages());
    for (const QString& arg : arguments) {
        // Each occurrence of the switch asks, unless maker mode is already on.
        if (arg.toLower() == kMakerSwitch) RequestMakerMode();
    }
    const std::string file = FileArgument(arguments);
    if (!file.empty()) {
        // Opened once the window shows, as if chosen in the Open dialog.
        QTimer::singleShot(0, m_editor.get(),
                           [this, file] { m_editor->OpenFromCommandLine(file); });
    }
}

bool indMain::QueryClose(indEnviron& env) {
    if (!m_editor) return true;
    if (!m_editor->QueryClose()) return false;
    FromEditor(m_settings, env);
    return true;
}

void indMain::RequestMakerMode() {
    if (m_makerMode) return;
    const auto answer = platform::showMessage(
        GTex().GetText("GI_Sys_AppTitle"), GTex().GetTextBlock("GI_Mess_Maker_Caution"),
        platform::MsgIcon::Warning, platform::MsgButtons::OkCancel);
    if (answer != platform::MsgAnswer::Ok) return;
    m_makerMode = true;
    if (m_editor) m_editor->SetMakerMode(true);
    // Before BuildUI there is no form or editor, so the request only sets the flag.
    if (m_form) {
        m_form->RefreshUI();
        m_form->AppendMakerPanel(GTex().GetText("GI_StatusPanel_Maker"));
    }
}

void indMain::CharTyped(char c) {
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    Shift(m_typed7, lower, 7);
    Shift(m_typed32, lower, 32);
    // kMakerSwitch + 1 skips the slash, so the seven letters after it must be the last seven
    // typed.
    if (m_typed7 == std::string(kMakerSwitch + 1)) RequestMakerMode();
    static const std::string word = Assemble("maetaxev");
    if (m_typed32.size() >= word.size() &&
        m_typed32.compare(m_typed32.size() - word.size(), word.size(), word) == 0) {
        // Clearing the buffer means the word must be typed whole again before the message shows
        // again.
        m_typed32.clear();
        platform::showMessage(platform::executableFileName(),
                              Assemble(".maet erawtfos oidar axeV eht yb ,xuniL rof MLi85Q-GP"),
                              platform::MsgIcon::Information, platform::MsgButtons::Ok);
    }
}
