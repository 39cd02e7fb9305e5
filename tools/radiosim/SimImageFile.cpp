/*
 * Converts between the simulator's memory and clone files, using a cmcEeprom buffer of kMemorySize
 * bytes handled by cmcCldFile. read loads the file into the buffer and copies it out only on
 * success. write copies the memory in and saves it with the model number, the given variant, a
 * comment taken from memory and map revision 3. Both report failures through describe.
 */
#include "tools/radiosim/SimImageFile.h"

#include <array>

#include "clone/image/cmcCldFile.h"
#include "clone/image/cmcEeprom.h"

namespace radiosim {

namespace {

// Turns a cmcCldFile result code into the text put into error; codes not listed share the generic
// message.
const char* describe(int result) {
    switch (result) {
        case cmcCldFile::kFileOpen:
            return "cannot open the file";
        case cmcCldFile::kFileAccess:
            return "cannot write the file";
        case cmcCldFile::kModel:
            return "the file is for another model";
        case cmcCldFile::kFormat:
            return "a line is malformed";
        case cmcCldFile::kData:
            return "data outside the radio's memory";
        default:
            return "the file cannot be used";
    }
}

// The clone-file comment: the two 16-character texts at 0x01C0 and 0x01D0, each byte outside
// 0x20-0x7E as a blank, the first stripped of trailing blanks, the whole stripped again.
std::string commentOf(const Memory& memory) {
    // Needs memory to reach 0x01E0. Example: "BASE" plus twelve blanks at 0x01C0 and "CH1" plus
    // thirteen blanks at 0x01D0 give "BASECH1", because the first text loses its blanks before the
    // second is joined.
    auto text = [&](size_t at) {
        std::string s;
        for (size_t i = 0; i < 16; ++i) {
            const uint8_t c = memory[at + i];
            s += (c >= 0x20 && c <= 0x7E) ? char(c) : ' ';
        }
        return s;
    };
    std::string first = text(0x01C0);
    while (!first.empty() && first.back() == ' ') first.pop_back();
    std::string all = first + text(0x01D0);
    while (!all.empty() && all.back() == ' ') all.pop_back();
    return all;
}

}  // namespace

bool SimImageFile::read(const std::string& path, Memory& memory, std::string* error) {
    cmcEeprom image;
    image.SetSize(int32_t(kMemorySize));
    cmcCldFile file;
    file.SetQuiet(true);
    file.SetImage(&image);
    file.SetModelNumber(kModelNumber);
    // Any variant of this model, and any map revision: the radio reports its own.
    file.SetHeadTest([](uint16_t number, uint16_t, int& result) {
        // The variant argument is ignored and result is set to kModel on every call, so the model
        // number alone decides acceptance.
        result = cmcCldFile::kModel;
        return number == kModelNumber;
    });
    file.SetMapRevTest([](int) { return true; });
    const int result = file.Read(path);
    if (result != cmcCldFile::kOk) {
        if (error) *error = path + ": " + describe(result);
        return false;
    }
    // The copy happens only after a successful read, so a failed read leaves memory untouched.
    memory.assign(image.Data(), image.Data() + kMemorySize);
    return true;
}

bool SimImageFile::write(const std::string& path, const Memory& memory, uint16_t variant,
                         std::string* error) {
    cmcEeprom image;
    image.SetSize(int32_t(kMemorySize));
    image.WriteBlock(0, memory.data(), int32_t(kMemorySize));
    cmcCldFile file;
    file.SetQuiet(true);
    file.SetImage(&image);
    file.SetModelNumber(kModelNumber);
    file.SetModelVariant(variant);
    file.SetComment(commentOf(memory));
    file.SetMapRev(3);
    // The first range spans every address from 0x0000 to kLastAddress.
    const std::array<cmcCldRange, 2> ranges = {{{0, kLastAddress}, {1, 0}}};
    const int result = file.Write(path, ranges);
    if (result != cmcCldFile::kOk && error) *error = describe(result);
    return result == cmcCldFile::kOk;
}

}  // namespace radiosim
