#pragma once
// The command line of radiosim.
#include <string>
#include <vector>

#include "tools/radiosim/DefaultMemory.h"
#include "tools/radiosim/SimConfig.h"

namespace radiosim {

struct SimOptions {
    std::string link;   // symbolic link to the device path
    std::string image;  // clone file to start from
    std::string save;   // clone file to write the memory to at the end
    std::string trace;  // frame log
    bool wireTime = false;
    int channels = kDefaultChannels;  // channels of the default memory
    SimConfig config;

    enum class Parse { Run, Help, Error };
    // Parses the arguments (without the program name); error says what is wrong.
    static Parse parse(const std::vector<std::string>& args, SimOptions& options,
                       std::string& error);
    static std::string usage();
};

}  // namespace radiosim
