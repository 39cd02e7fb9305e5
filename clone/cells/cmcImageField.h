#pragma once
// A numeric field of the memory image as the data keys address it: one to four bytes, most
// significant first, optionally only some bits of them, optionally signed. The cell handler
// reads a field, lets a codec change the value, and writes it back only on a change; writing
// touches only the field's bits.
#include <cstdint>

class cmcEeprom;

struct cmcImageField {
    int32_t address = 0;
    uint8_t bytes = 1;      // 1 to 4
    uint8_t shift = 0;      // lowest bit of the field
    uint8_t bits = 0;       // width in bits; 0: all bits of the bytes
    bool isSigned = false;  // the field's top bit is a sign

    static cmcImageField Byte(int32_t address) { return {address, 1, 0, 0, false}; }
    static cmcImageField SignedByte(int32_t address) { return {address, 1, 0, 0, true}; }
    static cmcImageField Word(int32_t address) { return {address, 2, 0, 0, false}; }
    static cmcImageField Long(int32_t address, bool isSigned = false) {
        return {address, 4, 0, 0, isSigned};
    }
    static cmcImageField Bits(int32_t address, uint8_t lowBit, uint8_t width) {
        return {address, 1, lowBit, width, false};
    }

    // An address outside the image ends the program (the image's own check).
    int32_t Read(const cmcEeprom& image) const;
    void Write(cmcEeprom& image, int32_t value) const;
};
