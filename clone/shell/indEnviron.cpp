/*
 * Keeps the user's settings behind a single-instance lock: only the instance that acquired the
 * lock opens the settings store, loads or defaults every value and may write them back. Load,
 * SetDefaults and Save share the group and key names below. Edit-form positions are read lazily
 * into a front-first list, and a defaulted window placement waits for ResolvePlacement to learn
 * the screen size.
 */
#include "clone/shell/indEnviron.h"

#include <algorithm>
#include <optional>

#include "platform/InstanceLock.h"
#include "platform/SettingsStore.h"

namespace {

const char* const kGlobal = "Global";
const char* const kRecent = "Recent File List";
const char* const kView = "View Option";
const char* const kWindow = "Window Position";
const char* const kSetup = "Setup";
const char* const kPortMap = "Port Map";

const char* const kFormValues[5] = {"Left", "Top", "Width", "Height", "WindowState"};

// The last two parts of "Software\Vexa\PG-Q58LM": organisation and application.
std::pair<std::string, std::string> OrgAndApp(const std::string& key) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : key) {
        if (c == '\\' || c == '/') {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    // Both slash kinds split and empty parts are dropped, so "a\b\c" gives ("b", "c"); a one-part
    // key becomes the application under the fixed organisation, and an empty key gives both fixed
    // names.
    if (parts.size() >= 2) return {parts[parts.size() - 2], parts.back()};
    return {"Vexa", parts.empty() ? "PG-Q58LM" : parts.back()};
}

int Clamp(int v, int lo, int hi) {
    return std::min(std::max(v, lo), hi);
}

// A window position or size read back: within what the window system takes (its largest
// window size), so that adding a size to a position can never overflow.
constexpr int kMaxCoordinate = (1 << 24) - 1;

int Coordinate(int v) {
    return Clamp(v, -kMaxCoordinate, kMaxCoordinate);
}

}  // namespace

indEnviron::indEnviron(const std::string& mutexName, const std::string& settingsKey,
                       const std::string& formKey)
    : m_lock(std::make_unique<platform::InstanceLock>(mutexName)),
      m_formGroup("EditForm Position") {
    (void)formKey;  // edit-form positions live in the same settings file
    m_first = m_lock->acquired();
    // A second instance returns here with no store, so Save, PortMap and FormPos's loading do
    // nothing for it.
    if (!m_first) return;
    const auto [org, app] = OrgAndApp(settingsKey);
    m_store = std::make_unique<platform::SettingsStore>(org, app);
    // Any failure discards what Load had assigned and puts every default in; SafeWrite, read
    // before any check, is left alone by SetDefaults and keeps its loaded switches.
    if (m_store->damaged() || !Load() || BBT != kMarker) SetDefaults();
    m_loaded = true;
}

indEnviron::~indEnviron() {
    Save();
}

bool indEnviron::LockFailed() const {
    return m_lock->state() == platform::InstanceLock::State::Failed;
}

std::string indEnviron::LockFailureText() const {
    return m_lock->failureText();
}

bool indEnviron::Load() {
    platform::SettingsStore& s = *m_store;
    auto i = [&](const char* group, const char* key) { return s.readInt(group, key); };
    // The safe write's steps: on unless switched off (0), whatever else the store holds.
    SafeWrite.backup = i("Safe Write", "Backup").value_or(1) != 0;
    SafeWrite.changes = i("Safe Write", "Changes").value_or(1) != 0;
    SafeWrite.verify = i("Safe Write", "Verify").value_or(1) != 0;

    const auto bbt = i(kGlobal, "BBT");
    const auto port = i(kGlobal, "ComPort");
    const auto high = i(kGlobal, "ComSpeedHigh");
    const auto dir = s.readString(kGlobal, "Current Directory");
    const auto pwd = i(kGlobal, "ClonePwd");
    if (!bbt || !port || !high || !dir || !pwd) return false;
    BBT = *bbt;
    // Out-of-range values are pulled to the nearest bound instead of failing the load: ComPort 0
    // becomes 1, 300 becomes 256.
    ComPort = Clamp(*port, 1, 256);
    ComSpeedHigh = Clamp(*high, 0, 1);
    CurrentDirectory = *dir;
    ClonePwd = Clamp(*pwd, 0, 999999);

    Recent.Clear();
    // Keys are read in order through AddEnd, so Recent0 stays first; an empty or missing key is
    // skipped, and a path repeated with letter case ignored keeps only its later slot.
    for (int n = 0; n < cmcRecent::kMaxCount; ++n) {
        const std::string path = s.readString(kRecent, "Recent" + std::to_string(n)).value_or("");
        if (!path.empty()) Recent.AddEnd(path);
    }

    const auto font = i(kView, "FontSize Percentage");
    const auto toolbar = i(kView, "Toolbar Visible");
    const auto left = i(kWindow, "Left");
    const auto top = i(kWindow, "Top");
    const auto width = i(kWindow, "Width");
    const auto height = i(kWindow, "Height");
    const auto splitter = i(kWindow, "SplitterV");
    const auto model = i(kSetup, "ModelType");
    if (!font || !toolbar || !left || !top || !width || !height || !splitter || !model)
        return false;
    FontSizePercentage = Clamp(*font, 25, 1000);
    ToolbarVisible = *toolbar != 0;
    WinLeft = Coordinate(*left);
    WinTop = Coordinate(*top);
    WinWidth = Coordinate(*width);
    WinHeight = Coordinate(*height);
    SplitterV = *splitter;
    // Only the low byte is kept: 257 loads as 1.
    ModelType = static_cast<uint8_t>(*model & 0xFF);
    return true;
}

void indEnviron::SetDefaults() {
    BBT = kMarker;
    ComPort = 1;
    ComSpeedHigh = 0;
    CurrentDirectory.clear();
    ClonePwd = 604182;
    Recent.Clear();
    FontSizePercentage = 100;
    ToolbarVisible = true;
    SplitterV = 200;
    ModelType = 0;
    // The placement follows the screen, which the window knows.
    DefaultPlacement(1024, 768, WinLeft, WinTop, WinWidth, WinHeight);
    m_placementPending = true;
}

void indEnviron::DefaultPlacement(int sw, int sh, int& left, int& top, int& width, int& height) {
    // At most 800 by 600 and 90% of the screen, centred across with 30% of the spare height above:
    // 1024 by 768 gives 800 by 600 at (112, 50), 640 by 480 gives 576 by 432 at (32, 14).
    width = std::min(static_cast<int>(0.9 * sw), 800);
    height = std::min(static_cast<int>(0.9 * sh), 600);
    left = (sw - width) / 2;
    top = static_cast<int>(0.3 * (sh - height));
}

void indEnviron::ResolvePlacement(int screenWidth, int screenHeight) {
    // Runs once after a default, so a loaded or already resolved placement is never overwritten.
    if (!m_placementPending) return;
    m_placementPending = false;
    DefaultPlacement(screenWidth, screenHeight, WinLeft, WinTop, WinWidth, WinHeight);
}

indEnviron::FormPosition indEnviron::FormPos(const std::string& formName) {
    for (auto& f : m_forms) {
        // A cached entry is returned even when the settings lacked it, so the store is read at
        // most once per name.
        if (f.name == formName) return f;
    }
    FormPosition f;
    f.name = formName;
    if (m_loaded && m_store) {
        std::optional<int> v[5];
        for (int k = 0; k < 5; ++k)
            v[k] = m_store->readInt(m_formGroup, formName + "_" + kFormValues[k]);
        // Unless all five values exist the entry keeps its -1 defaults with stored false, and Save
        // skips it.
        if (v[0] && v[1] && v[2] && v[3] && v[4]) {
            f.left = Coordinate(*v[0]);
            f.top = Coordinate(*v[1]);
            f.width = Coordinate(*v[2]);
            f.height = Coordinate(*v[3]);
            f.windowState = *v[4];
            f.stored = true;
        }
    }
    m_forms.insert(m_forms.begin(), f);
    return m_forms.front();
}

void indEnviron::StoreFormPos(const std::string& formName, int left, int top, int width, int height,
                              const int extra[4], int windowState, bool flag) {
    // Replaces any earlier entry of that name; the extra values and flag stay in memory only,
    // since Save writes just the five.
    std::erase_if(m_forms, [&](const FormPosition& f) { return f.name == formName; });
    FormPosition f;
    f.name = formName;
    f.left = left;
    f.top = top;
    f.width = width;
    f.height = height;
    f.windowState = windowState;
    for (int k = 0; k < 4; ++k) f.extra[k] = extra ? extra[k] : -1;
    f.flag = flag;
    f.stored = true;
    m_forms.insert(m_forms.begin(), f);
}

std::map<int, std::string> indEnviron::PortMap() const {
    std::map<int, std::string> map;
    if (!m_store) return map;
    // Every key from COM1 to COM256 is probed; empty values are left out.
    for (int n = 1; n <= 256; ++n) {
        const auto path = m_store->readString(kPortMap, "COM" + std::to_string(n));
        if (path && !path->empty()) map[n] = *path;
    }
    return map;
}

bool indEnviron::Save() {
    // Writes nothing for a second instance, before loading finished, or once BBT no longer holds
    // the marker.
    if (!m_first || !m_loaded || BBT != kMarker || !m_store) return false;
    platform::SettingsStore& s = *m_store;
    s.writeInt(kGlobal, "BBT", BBT);
    s.writeInt(kGlobal, "ComPort", ComPort);
    s.writeInt(kGlobal, "ComSpeedHigh", ComSpeedHigh);
    s.writeString(kGlobal, "Current Directory", CurrentDirectory);
    s.writeInt(kGlobal, "ClonePwd", ClonePwd);
    for (int n = 0; n < cmcRecent::kMaxCount; ++n)
        s.writeString(kRecent, "Recent" + std::to_string(n), Recent.Path(n));
    s.writeInt(kView, "FontSize Percentage", FontSizePercentage);
    s.writeInt(kView, "Toolbar Visible", ToolbarVisible ? 1 : 0);
    s.writeInt(kWindow, "Left", WinLeft);
    s.writeInt(kWindow, "Top", WinTop);
    s.writeInt(kWindow, "Width", WinWidth);
    s.writeInt(kWindow, "Height", WinHeight);
    s.writeInt(kWindow, "SplitterV", SplitterV);
    s.writeInt(kSetup, "ModelType", ModelType);
    for (const auto& f : m_forms) {
        if (!f.stored) continue;
        const int values[5] = {f.left, f.top, f.width, f.height, f.windowState};
        for (int k = 0; k < 5; ++k)
            s.writeInt(m_formGroup, f.name + "_" + kFormValues[k], values[k]);
    }
    return s.sync();
}
