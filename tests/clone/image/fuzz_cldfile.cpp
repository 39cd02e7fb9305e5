// Fuzz target for the clone file reader: whatever the file holds, the read ends in a result code,
// and a failed read leaves the image exactly as it was.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "clone/image/cmcCldFile.h"
#include "clone/image/cmcEeprom.h"

namespace {

std::string ScratchPath() {
    const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(folder) + "/q58_fuzz_cldfile_" + std::to_string(getpid()) + ".icf";
}

const std::string& Path() {
    static const std::string path = ScratchPath();
    static const bool cleanup = std::atexit([] { std::remove(Path().c_str()); }) == 0;
    (void)cleanup;
    return path;
}

// A small image, so that addresses beyond it are reachable; filled with a pattern.
cmcEeprom& Baseline() {
    static cmcEeprom image = [] {
        cmcEeprom e;
        e.SetSize(0x9000);
        for (int32_t a = 0; a < e.Size(); ++a) e.SetByte(a, static_cast<uint8_t>(a * 13 + 5));
        return e;
    }();
    return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(Path().c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    cmcEeprom image;
    image.Assign(Baseline());
    cmcCldFile file;
    file.SetImage(&image);
    file.SetQuiet(true);
    file.SetModelNumber(0x2725);
    file.SetMapRevTest([](int rev) { return rev <= 3; });
    // An odd length asks for a read with a completeness check against two small ranges, so that
    // complete, incomplete and overfull files all stay within a short input.
    const cmcCldRange ranges[] = {{0x0000, 0x002F}, {0x0100, 0x010F}, {1, 0}};
    const int result = size % 2 != 0 ? file.Read(Path(), ranges) : file.Read(Path());
    if (result < 0 || result > 9) std::abort();
    if (result != 0 && !image.Equal(Baseline())) std::abort();
    return 0;
}
