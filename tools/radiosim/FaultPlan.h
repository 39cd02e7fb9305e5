#pragma once
// The faults the virtual radio can be told to commit, each either always or only on the n-th
// occurrence of the event it spoils (counted from 1).
#include <array>
#include <cstdint>
#include <string>

namespace radiosim {

enum class Fault : uint8_t {
    NoEcho,         // a frame from the computer is not echoed (counted per computer frame)
    NoAnswer,       // an answer is withheld (counted per answer)
    BadChecksum,    // an E4 record carries a wrong checksum (per E4 record sent)
    DropByte,       // a frame loses its middle byte on the way (per frame sent)
    WrongModel,     // E1 names another model (per E1)
    ShortRecord,    // E1 carries a 40-byte identification record (per E1)
    MapRev4,        // E1 reports map revision 4 (per E1)
    WrongCount,     // E5 carries a frame count one too high (per E5 sent)
    Refuse,         // FA instead of FB (per go-ahead byte)
    WriteRejected,  // E6 01 although the write was good (per E6)
    Garbage,        // stray bytes before a frame (per frame sent)
    Slow,           // an answer comes late, after the slow-answer delay (per answer)
    GarbleEcho,     // an echoed byte comes back with a bit flipped (per echoed byte)
    CorruptStore,   // the first data byte of an E3 record is stored inverted (per E3 record)
    Count
};

class FaultPlan {
  public:
    // Arms a fault from "name" (always) or "name:n" (only the n-th occurrence, n >= 1).
    // False for an unknown name or a bad number.
    bool add(const std::string& spec);
    // Counts one occurrence of the fault's event; true when the fault strikes this one.
    bool strikes(Fault fault);
    bool armed(Fault fault) const { return entry(fault).armed; }

    static const char* name(Fault fault);
    // All names, separated by blanks (for the usage text).
    static std::string names();

  private:
    struct Entry {
        bool armed = false;
        uint32_t nth = 0;  // 0: every occurrence
        uint32_t seen = 0;
    };
    Entry& entry(Fault f) { return m_entries[static_cast<size_t>(f)]; }
    const Entry& entry(Fault f) const { return m_entries[static_cast<size_t>(f)]; }
    std::array<Entry, static_cast<size_t>(Fault::Count)> m_entries{};
};

}  // namespace radiosim
