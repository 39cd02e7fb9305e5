#pragma once
// q58clone's subcommands, one source each. Each returns the program's exit status.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "clone/cli/CliOptions.h"

class cmcEeprom;

namespace q58cli {

int RunPorts(const CliOptions& options, const CliSettings& settings);
int RunInfo(const CliOptions& options, const CliSettings& settings);
int RunRead(const CliOptions& options, const CliSettings& settings);
int RunWrite(const CliOptions& options, const CliSettings& settings);
int RunCheck(const CliOptions& options, const CliSettings& settings);
int RunChannels(const CliOptions& options, const CliSettings& settings);
int RunNormalize(const CliOptions& options, const CliSettings& settings);
int RunSelftest(const CliOptions& options, const CliSettings& settings);
int RunExportCsv(const CliOptions& options, const CliSettings& settings);
int RunImportCsv(const CliOptions& options, const CliSettings& settings);
int RunDiff(const CliOptions& options, const CliSettings& settings);

// Whether a clone file can be written at path (read -o checks it before reading): false with a
// sentence that names the path and the reason. exists tells whether a file stands there now.
bool CheckOutput(const std::string& path, std::string& reason, bool* exists = nullptr);
// Writes a read image durably as a clone file: 0, or kExitCannotWrite with the message shown
// (naming the path and the reason, and saying that a previous file was kept when there was one).
int SaveOutput(const std::string& path, const cmcEeprom& image);

// Whether everything printed on standard output reached it: false, with the reason shown on
// standard error, when it could not be written (a full disk), so that a listing that was lost
// does not end with the status of one that was written.
inline bool StandardOutputWritten() {
    const bool failed = std::fflush(stdout) != 0 || std::ferror(stdout);
    if (failed)
        std::fprintf(stderr, "q58clone: cannot write the standard output: %s\n",
                     std::strerror(errno ? errno : EIO));
    return !failed;
}

}  // namespace q58cli
