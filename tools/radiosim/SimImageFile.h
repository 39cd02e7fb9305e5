#pragma once
// Clone files for the radio's memory (--image to start from one, --save to keep the memory at
// the end): the head line with model number and variant, the comment and map-revision lines,
// then data lines of up to 16 bytes ("%04X%02X" address and count, then the bytes).
#include <string>

#include "tools/radiosim/SimConfig.h"

namespace radiosim {

class SimImageFile {
  public:
    // Reads a clone file of this model into memory (bytes it does not supply are 0). On failure
    // memory is left as it was and error says why.
    static bool read(const std::string& path, Memory& memory, std::string* error);
    // Writes the whole memory durably (the previous file stays intact on failure).
    static bool write(const std::string& path, const Memory& memory, uint16_t variant,
                      std::string* error);
};

}  // namespace radiosim
