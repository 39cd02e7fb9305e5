// Fuzz target for the received-frame parser: whatever a radio sends between FE and FD, the
// parse ends in a data frame or a result code, stores only inside the image, and the received
// map never grows beyond the image.
#include <cstdint>
#include <cstdlib>

#include "clone/link/cmcCloneDrv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static constexpr int32_t kImageSize = 0x200;
    cmcEeprom image;
    image.SetSize(kImageSize);
    cmcBuff map;
    const cmcCldRange ranges[] = {{0x0000, 0x00FF}, {1, 0}};
    cmcCloneDrv::Receiver rx;
    rx.image = &image;
    rx.imageSize = kImageSize;
    rx.receivedMap = &map;
    rx.ranges = ranges;
    rx.hasRanges = true;
    // The input may hold several frames, split at FD as the driver splits them.
    size_t start = 0;
    for (size_t i = 0; i <= size; ++i) {
        if (i < size && data[i] != 0xFD) continue;
        const int r =
            cmcCloneDrv::ParseReceivedFrame(data + start, static_cast<int32_t>(i - start), rx);
        if (r != cmcCloneDrv::kFrameData && (r < 0 || r > 17)) std::abort();
        if (map.Length() > (kImageSize + 7) / 8) std::abort();
        if (r != cmcCloneDrv::kFrameData) break;
        start = i + 1;
    }
    return 0;
}
