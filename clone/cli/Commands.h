#pragma once
// q58clone's subcommands, one source each. Each returns the program's exit status.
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

}  // namespace q58cli
