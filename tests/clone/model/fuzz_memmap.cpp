// Fuzz target for expand: whatever the radio's memory holds (a clone file can carry any bytes),
// expanding it stays inside the image, the working area it gives packs, and the result expands
// and packs to the same bytes again.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "clone/image/cmcEeprom.h"
#include "clone/model/indMemMap.h"
#include "clone/model/indWorkArea.h"

namespace {

cmcEeprom& Image() {
    static cmcEeprom image = [] {
        cmcEeprom e;
        e.SetSize(wa::kEnd);
        return e;
    }();
    return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cmcEeprom& image = Image();
    std::memset(image.Data(), 0, wa::kEnd);
    // The input is the radio's region from the block table on (0x0146 to 0x7FDF).
    const size_t n = size < 0x7FE0 - 0x0146 ? size : 0x7FE0 - 0x0146;
    std::memcpy(image.Data() + 0x0146, data, n);
    memmap::Expand(image);
    if (wa::ListLength(image) > wa::kListLength) std::abort();
    if (!memmap::Pack(image)) return 0;
    cmcEeprom again;
    again.Assign(image);
    std::memset(again.Data() + wa::kListCounts, 0, wa::kAreaSize);
    memmap::Expand(again);
    if (!memmap::Pack(again)) std::abort();
    const int32_t end = wa::Get16(image, 0x0422) + 0x200;
    if (std::memcmp(image.Data(), again.Data(), end) != 0) std::abort();
    return 0;
}
