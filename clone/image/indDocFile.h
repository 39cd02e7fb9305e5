#pragma once
// The clone file as a document of this model: opening with the model's checks, saving with the
// comment taken from the image. The editor's Open and Save and the command-line tool share it.
//
// Opening (into a scratch image; the target changes only on success):
//   1. the clone file is read with this model's number and variant, map revisions up to 3
//      (a file without one is taken), no range list;
//   2. the relaxed data check failing gives file result 8, and so does an end pointer that would
//      make a clone write leave the transceiver's memory (with a message of its own);
//   3. the newer-data test succeeding gives 9;
//   4. the completeness check over 0x0000-0x7FDF decides the rest.
// Saving writes 0x0000-0x7FDF with map revision 3 and the comment: the 16-character texts at
// 0x01C0 and 0x01D0 (bytes outside 0x20-0x7E as blanks), the first stripped of trailing blanks,
// the second appended, the whole stripped again.
#include <cstdint>
#include <string>

class cmcEeprom;

class indDocFile {
  public:
    static constexpr uint16_t kModelNumber = 0x2725;
    static constexpr uint16_t kModelVariant = 0;
    static constexpr int32_t kLastAddress = 0x7FDF;
    static constexpr int kMapRev = 3;

    // A clone file result (0 on success); every failure is reported once unless quiet.
    static int Open(const std::string& path, cmcEeprom& image, bool quiet = false);
    static int Save(const std::string& path, const cmcEeprom& image, bool quiet = false);
    static std::string Comment(const cmcEeprom& image);
};
