#pragma once
// q58clone's command line and the settings it starts from. The tool reads the cloning program's
// settings (port number, high speed, clone password, port map) and never writes them.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "clone/link/indCloneMan.h"
#include "clone/model/indSafeWrite.h"

namespace q58cli {

// Exit statuses besides the result codes of the clone jobs and clone files.
constexpr int kExitUsage = 64;
// diff: a file could not be opened (0 equal, 1 different).
constexpr int kExitDiffTrouble = 2;
constexpr int kExitCancelled = 69;
constexpr int kExitCannotWrite = 73;  // the output file could not be written
// The document no longer fits the radio's memory (kept apart from the clone job's 10, a write
// the radio did not accept).
constexpr int kExitOverflow = 74;
// Rows of a channel file that were refused (the others were taken), or a file without a header.
constexpr int kExitRowsRefused = 77;
// An input file that could not be read.
constexpr int kExitNoInput = 66;
// The cable self-test: the echo came back, but not as it was sent.
constexpr int kExitGarbledEcho = 76;
// The written memory did not read back as written.
constexpr int kExitNotVerified = 75;
// The warning check list found errors (check reports them, write refuses the file).
constexpr int kExitDataErrors = 65;

struct CliOptions {
    std::string command;          // ports, info, read, write, check, channels, normalize
    std::string file;             // write FILE, check FILE, channels FILE, normalize IN
    std::string output;           // read -o FILE, normalize OUT
    std::string other;            // diff A B: B
    std::optional<int> port;      // --port N
    bool highSpeed = false;       // --high-speed
    std::optional<int> password;  // --password NNNNNN
    bool maker = false;           // --maker
    bool yes = false;             // --yes
    bool noBackup = false;        // write --no-backup
    bool noVerify = false;        // write --no-verify
    std::string trace;            // --trace FILE
    bool append = false;          // --append (import-csv)
    std::string input;            // import-csv IN.csv
};

// The cloning program's settings as the tool uses them.
struct CliSettings {
    indCloneSettings clone;
    std::map<int, std::string> portMap;
    safewrite::Steps safeWrite;
};

std::string Usage();
// Parses the arguments after the program name; false with a message in error.
bool ParseOptions(const std::vector<std::string>& args, CliOptions& options, std::string& error);
// Reads the settings file read-only; a missing or damaged file gives the defaults.
CliSettings ReadSettings();
// The settings a job uses: the stored ones with the command line's choices over them.
indCloneSettings JobSettings(const CliOptions& options, const CliSettings& settings);

}  // namespace q58cli
