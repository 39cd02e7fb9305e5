/*
 * Implements the model's checks on an image: it reads the big-endian end pointer, derives from it
 * the last address a clone write covers, runs the relaxed and strict data checks, and runs the
 * newer-data test, which combines the overlay's lock-out setting with the generation byte. Each
 * read tests its address first, so a short image fails a check rather than reaching a GetByte
 * outside the image.
 */
#include "clone/image/indDataCheck.h"

#include <cstdlib>
#include <cstring>

#include "clone/image/cmcEeprom.h"
#include "clone/text/cmcGTex.h"

namespace {

constexpr char kMaker[] = "VEXA Inc";
constexpr int32_t kMakerAt = 0x0100;
constexpr int32_t kModelAt = 0x010A;
constexpr int32_t kClosingOffset = 504;  // U + 0x200 - 8

// Whether the 8 bytes at a read "VEXA Inc"; false when they do not lie inside the image.
bool MakerTextAt(const cmcEeprom& image, int32_t a) {
    if (!image.ValidAddress(a) || !image.ValidAddress(a + 7)) return false;
    for (int32_t i = 0; i < 8; ++i) {
        if (image.GetByte(a + i) != static_cast<uint8_t>(kMaker[i])) return false;
    }
    return true;
}

}  // namespace

uint16_t indDataCheck::EndPointer(const cmcEeprom& image) {
    if (!image.ValidAddress(kEndPointer + 1)) return 0;
    return static_cast<uint16_t>((image.GetByte(kEndPointer) << 8) |
                                 image.GetByte(kEndPointer + 1));
}

int32_t indDataCheck::WriteEnd(const cmcEeprom& image) {
    const int32_t u = EndPointer(image);
    // Example: U = 0 gives 128 x (0x220 div 128) + 0x5F = 0x25F, and U = 0x7DDF gives 128 x 255 +
    // 0x5F = 0x7FDF, the highest end WriteFits accepts. An image too short to hold the pointer
    // counts as U = 0.
    return 128 * ((u + 0x220) / 128) + 0x5F;
}

bool indDataCheck::Bad(const cmcEeprom& image, bool strict) {
    // This one test covers every fixed address read below, since all of them lie under 0x0423;
    // only the closing text moves with U, so it needs MakerTextAt's own test.
    if (!image.ValidAddress(kEndPointer + 1)) return true;
    if (image.GetByte(0) != 0x27 || image.GetByte(1) != 0x21 || image.GetByte(2) != 0x01)
        return true;
    if (image.GetByte(kMapRev) > kMaxMapRev) return true;
    if (!strict) return false;
    if (!MakerTextAt(image, kMakerAt)) return true;
    if (image.GetByte(kModelAt) != 0x27 || image.GetByte(kModelAt + 1) != 0x25) return true;
    return !MakerTextAt(image, EndPointer(image) + kClosingOffset);
}

bool indDataCheck::LockoutNewerData() {
    return std::atoi(GTex().GetText("GI_Sys_LockoutNewerData").c_str()) != 0;
}

bool indDataCheck::Newer(const cmcEeprom& image, bool lockout) {
    return lockout && image.ValidAddress(kGeneration) && image.GetByte(kGeneration) > 1;
}

bool indDataCheck::Newer(const cmcEeprom& image) {
    return Newer(image, LockoutNewerData());
}
