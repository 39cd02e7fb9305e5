#pragma once
// q58clone's subcommands, one source each. Each returns the program's exit status.
#include "clone/cli/CliOptions.h"

namespace q58cli {

int RunPorts(const CliOptions& options, const CliSettings& settings);
int RunInfo(const CliOptions& options, const CliSettings& settings);
int RunRead(const CliOptions& options, const CliSettings& settings);
int RunWrite(const CliOptions& options, const CliSettings& settings);
int RunCheck(const CliOptions& options, const CliSettings& settings);
int RunChannels(const CliOptions& options, const CliSettings& settings);
int RunNormalize(const CliOptions& options, const CliSettings& settings);

}  // namespace q58cli
