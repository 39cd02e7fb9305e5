#include "clone/cells/cmcImageField.h"

#include "clone/image/cmcEeprom.h"

namespace {

// Shifting 1u by 32 would be undefined, so a field 32 or more bits wide takes the full mask.
uint32_t Mask(const cmcImageField& f) {
    const int width = f.bits ? f.bits : f.bytes * 8;
    return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1u;
}

}  // namespace

int32_t cmcImageField::Read(const cmcEeprom& image) const {
    uint32_t raw = 0;
    // Bytes are assembled most significant first from the address.
    for (int i = 0; i < bytes; ++i) raw = raw << 8 | image.GetByte(address + i);
    const uint32_t mask = Mask(*this);
    uint32_t v = (raw >> shift) & mask;
    if (isSigned) {
        // The sign is the field's top bit. A 4-bit field holding 0xA has the sign bit 0x8 set, so
        // it reads as -6.
        const uint32_t sign = (mask >> 1) + 1;
        if (v & sign) v |= ~mask;
    }
    return static_cast<int32_t>(v);
}

void cmcImageField::Write(cmcEeprom& image, int32_t value) const {
    uint32_t raw = 0;
    for (int i = 0; i < bytes; ++i) raw = raw << 8 | image.GetByte(address + i);
    // Read-modify-write: bits outside the field keep their stored values, and value bits above the
    // field's width are dropped.
    const uint32_t mask = Mask(*this) << shift;
    raw = (raw & ~mask) | ((static_cast<uint32_t>(value) << shift) & mask);
    // Stores from the last byte back, so the lowest byte of raw lands at address + bytes - 1.
    for (int i = bytes - 1; i >= 0; --i) {
        image.SetByte(address + i, static_cast<uint8_t>(raw));
        raw >>= 8;
    }
}
