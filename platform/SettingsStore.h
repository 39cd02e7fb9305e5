#pragma once
// The cloning program's per-user settings file, in place of a registry key: QSettings in its
// native format, organisation "Vexa", application "PG-Q58LM", so on Linux an INI file at
// $XDG_CONFIG_HOME/Vexa/PG-Q58LM.conf. Each registry sub-key is a group.
//
// An integer value that is missing, or whose text does not read as an integer, reads as absent.
// Strings are bytes kept exactly (file paths: UTF-8 on Linux, but any bytes a file name may hold);
// they are never converted to the programs' single-byte code page here.
// A damaged file is moved aside to "<file>.bad" when it is opened (the writer would drop the
// lines it could not parse), and the store starts empty: nothing of a damaged file is read.
// sync() reports whether that write succeeded; after a failure the values stay in the store and
// the next sync tries again.
#include <memory>
#include <optional>
#include <string>

class QSettings;
class QVariant;

namespace platform {

class SettingsStore {
  public:
    // A read-only store leaves the file as it is, damaged or not, and never writes it (for
    // programs that only read another program's settings); a damaged file reads as empty.
    SettingsStore(const std::string& organisation, const std::string& application,
                  bool readOnly = false);
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    std::optional<int> readInt(const std::string& group, const std::string& key) const;
    std::optional<std::string> readString(const std::string& group, const std::string& key) const;
    void writeInt(const std::string& group, const std::string& key, int value);
    void writeString(const std::string& group, const std::string& key, const std::string& value);
    // Writes everything to disk; false when the file could not be written or the store is
    // read-only.
    bool sync();

    // Whether the file existed but could not be parsed when it was opened.
    bool damaged() const { return m_damaged; }
    std::string fileName() const;

  private:
    QVariant value(const std::string& group, const std::string& key) const;

    std::string m_organisation;
    std::string m_application;
    std::unique_ptr<QSettings> m_settings;
    bool m_damaged = false;
    bool m_readOnly = false;
};

}  // namespace platform
