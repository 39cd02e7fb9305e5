#pragma once
// The record of what an alignment session changed. Every value the adjust utility sends to the
// transceiver that differs from the one the transceiver held is appended, as it is sent, to a
// log kept per transceiver in the user's data folder, one line each:
//
//   time (UTC, ISO 8601) <TAB> ESN <TAB> item <TAB> old value <TAB> new value
//
// The file is "changes-<ESN>.log" in $XDG_DATA_HOME/Vexa/PGQ58LMADJ (normally
// ~/.local/share/Vexa/PGQ58LMADJ); the ESN comes from the transceiver's identification. The
// entries of the current session are also kept for the change-log window.
#include <functional>
#include <string>
#include <vector>

class clsChangeLog {
  public:
    struct Entry {
        std::string time;
        std::string esn;
        std::string item;
        int oldValue = 0;
        int newValue = 0;
    };

    // The folder the logs are kept in.
    static std::string Folder();
    // The ESN of an identification answer (the driver's ansInfo: the record from byte 7 on, the
    // ESN at record byte 36); "unknown" when it is not eight hexadecimal digits.
    static std::string EsnOf(const std::vector<uint8_t>& ansInfo);

    // A new session with a transceiver: the session's entries are dropped.
    void Begin(const std::string& esn);
    // Appends an entry to the file and the session. False (with Error()) when the file could
    // not be written; the entry is still kept for the session.
    bool Record(const std::string& item, int oldValue, int newValue);

    const std::vector<Entry>& Session() const { return m_session; }
    const std::string& Esn() const { return m_esn; }
    std::string FilePath() const;
    const std::string& Error() const { return m_error; }
    // Called after every Record and Begin (the window refreshes).
    void setOnChange(std::function<void()> f) { m_onChange = std::move(f); }

  private:
    std::string m_esn = "unknown";
    std::vector<Entry> m_session;
    std::string m_error;
    std::function<void()> m_onChange;
};
