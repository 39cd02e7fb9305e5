#pragma once
// The program's settings for the current user, and the single-instance guard.
//
// Built first and destroyed last. The first instance loads the settings (or their defaults) and
// writes all of them back when it is destroyed; a second instance loads and writes nothing.
// Loading is all or nothing: one missing or wrongly typed value, or a wrong marker, gives every
// value its default.
//
// On Linux the settings live in the per-user settings file ($XDG_CONFIG_HOME/Vexa/PG-Q58LM.conf),
// one group per settings area; the single-instance guard is a per-user lock. A damaged file
// gives every default (it is kept beside the new one as ".bad").
//
// The folder and the recent files are file-system paths, kept byte for byte as the system names
// them (UTF-8), not in the overlay's single-byte code page: convert a path (utf8ToAnsi) only
// where it is shown inside an overlay text, and with QString::fromUtf8 at the window boundary.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "clone/model/indSafeWrite.h"
#include "clone/shell/cmcRecent.h"

namespace platform {
class InstanceLock;
class SettingsStore;
}  // namespace platform

class indEnviron {
  public:
    static constexpr int kMarker = 753951;

    // Placement of one edit form, by form name. The five first values are stored; the further
    // integers and the flag live only while the program runs.
    struct FormPosition {
        std::string name;
        int left = -1, top = -1, width = -1, height = -1, windowState = 0;
        int extra[4] = {-1, -1, -1, -1};
        bool flag = false;
        bool stored = false;  // all five values were found in the settings
    };

    // mutexName names the single-instance lock; settingsKey ("Software\Vexa\PG-Q58LM") gives the
    // settings file's organisation and application; formKey is where edit-form positions live.
    indEnviron(const std::string& mutexName, const std::string& settingsKey,
               const std::string& formKey);
    ~indEnviron();  // saves (first instance only)
    indEnviron(const indEnviron&) = delete;
    indEnviron& operator=(const indEnviron&) = delete;

    bool FirstInstance() const { return m_first; }
    // Whether the single-instance lock could not be used at all (not merely held by a running
    // copy), and the message that says which lock and why.
    bool LockFailed() const;
    std::string LockFailureText() const;

    // Gives the default window placement for a screen when the placement was defaulted and not
    // yet resolved; the window asks once it knows its screen.
    void ResolvePlacement(int screenWidth, int screenHeight);
    static void DefaultPlacement(int screenWidth, int screenHeight, int& left, int& top, int& width,
                                 int& height);

    // The entry of a form, loaded from the settings on first request; a copy, since a later
    // request or store reorders the entries.
    FormPosition FormPos(const std::string& formName);
    void StoreFormPos(const std::string& formName, int left, int top, int width, int height,
                      const int extra[4], int windowState, bool flag);

    // COM numbers the user has mapped to device paths (group "Port Map", keys "COM<n>").
    std::map<int, std::string> PortMap() const;

    // Writes every value now (first instance only). False when the file could not be written.
    bool Save();

    // The settings, as plain fields that the rest of the program reads and writes.
    int BBT = kMarker;
    int ComPort = 1;
    int ComSpeedHigh = 0;
    // Settings group "Safe Write" (read only: a missing switch is on).
    safewrite::Steps SafeWrite;
    std::string CurrentDirectory;
    int ClonePwd = 604182;
    cmcRecent Recent;
    int FontSizePercentage = 100;
    bool ToolbarVisible = true;
    int WinLeft = 0, WinTop = 0, WinWidth = 800, WinHeight = 600;
    int SplitterV = 200;
    uint8_t ModelType = 0;

  private:
    bool Load();
    void SetDefaults();

    std::unique_ptr<platform::InstanceLock> m_lock;
    std::unique_ptr<platform::SettingsStore> m_store;
    std::string m_formGroup;
    bool m_first = false;
    bool m_loaded = false;              // loaded or defaulted: the settings may be written back
    bool m_placementPending = false;    // defaulted placement waiting for the screen size
    std::vector<FormPosition> m_forms;  // stored or created last first
};
