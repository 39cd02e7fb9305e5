#pragma once
// The safe write's window-free parts: the per-user backup folder of the transceiver's memory
// read before a write, and the byte-for-byte check of the memory read back after it.
//
// Backups are clone files of the whole memory read, in $XDG_DATA_HOME/Vexa/PG-Q58LM/backups
// (~/.local/share when XDG_DATA_HOME is unset or not absolute), named
// "<ESN>_<YYYYMMDD-HHMMSS>.icf" in local time (a "-<n>" before the extension when that name is
// taken); the folder keeps the newest kKeep backups of each ESN.
#include <cstdint>
#include <string>
#include <vector>

#include "clone/image/cmcCldFile.h"
#include "clone/image/cmcEeprom.h"

namespace safewrite {

constexpr int kKeep = 50;

// The switches of the three steps, from the settings (group "Safe Write": Backup, Changes,
// Verify; 1 on, 0 off; missing or unreadable: on).
struct Steps {
    bool backup = true;
    bool changes = true;
    bool verify = true;
};

std::string BackupFolder();
// The ESN as a file-name part: letters and digits kept, anything else "_"; "unknown" if empty.
std::string EsnName(const std::string& esn);
// The ESN of an identification record (bytes 36 to 43), blanks and zeros trimmed.
std::string EsnOf(const std::vector<uint8_t>& record);

// Writes the radio's memory as a backup in folder and keeps the newest kKeep of the ESN. The
// file holds the whole memory region, as a clone read saves it, so that the program opens it
// and can write it back. True with the path; false with a sentence naming the path and the
// reason.
bool SaveBackup(const std::string& folder, const std::string& esn, const cmcEeprom& memory,
                std::string& path, std::string& error);
// The backups of an ESN in folder, oldest first.
std::vector<std::string> Backups(const std::string& folder, const std::string& esn);

// The first address of the ranges (ended by a pair whose last is below its first) at which the
// memory read back differs from what was written, or was not read back (bit a % 8 of byte a / 8
// of receivedMap clear); -1 when every byte matches.
int32_t FirstMismatch(const cmcEeprom& written, const cmcEeprom& readBack,
                      const std::vector<uint8_t>& receivedMap,
                      const std::vector<cmcCldRange>& ranges);

}  // namespace safewrite
