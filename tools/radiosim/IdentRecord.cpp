/*
 * Derives the used extent, read end and checksum of the memory from the end pointer at
 * 0x0422-0x0423. It then lays out the E1 identification record from the configuration and those
 * values, taking the two comments from the memory texts at 0x01C0 and 0x01D0.
 */
#include "tools/radiosim/IdentRecord.h"

#include <cstdio>
#include <cstring>

namespace radiosim {

uint16_t lastUsedAddress(const Memory& memory) {
    const uint32_t u = (uint32_t{memory[0x0422]} << 8) | memory[0x0423];
    const uint32_t end = u + 0x200;  // the address after the closing text
    // Pointer 0x0900 gives end 0x0B00 and last used address 0x0AFF. An end below 0x0425 or past
    // the memory falls back to kLastAddress.
    if (end < 0x0425 || end > kMemorySize) return kLastAddress;
    return static_cast<uint16_t>(end - 1);
}

uint16_t readEnd(const Memory& memory, uint8_t mapRevision) {
    if (mapRevision == 0) return kLastAddress;
    // Last used 0x0A37 gives 0x0A30 + 15 = 0x0A3F, so the read always stops at the end of a whole
    // 16-byte record.
    return static_cast<uint16_t>((lastUsedAddress(memory) & 0xFFF0) + 15);
}

uint16_t memoryChecksum(const Memory& memory) {
    uint32_t sum = 0;
    const uint16_t last = lastUsedAddress(memory);
    for (uint32_t a = 0; a <= last; ++a) sum += memory[a];
    return static_cast<uint16_t>(sum);
}

namespace {

// Copies a memory text into the record; bytes outside 0x20-0x7E become blanks.
void putText(std::vector<uint8_t>& record, size_t at, const Memory& memory, size_t from,
             size_t length) {
    for (size_t i = 0; i < length; ++i) {
        const uint8_t c = memory[from + i];
        record[at + i] = (c >= 0x20 && c <= 0x7E) ? c : ' ';
    }
}

void putAscii(std::vector<uint8_t>& record, size_t at, const char* text, size_t length) {
    // Copying stops at the first NUL, so a shorter text leaves the remaining bytes blank.
    for (size_t i = 0; i < length && text[i] != '\0'; ++i) record[at + i] = uint8_t(text[i]);
}

}  // namespace

std::vector<uint8_t> buildIdentRecord(const SimConfig& config, const Memory& memory,
                                      uint8_t mapRevision, bool shortRecord) {
    // Fields left unset stay blanks, and byte 0 holds the record's own length.
    std::vector<uint8_t> record(ident::kLength, ' ');
    record[0] = uint8_t(ident::kLength);
    record[ident::kRevision] = config.firmwareRevision;
    putText(record, ident::kComment1, memory, 0x01C0, 16);
    putText(record, ident::kComment2, memory, 0x01D0, 16);
    record[ident::kFittedOptions] = config.fittedOptions & 0x1F;
    record[ident::kMapRevision] = mapRevision;
    putAscii(record, ident::kEsn, config.esn.c_str(), 8);
    char text[16];
    // The checksum and the last address go out as four upper-case hexadecimal digits each. The PLL
    // reference goes out as eight decimal digits, with higher digits dropped by the modulo.
    std::snprintf(text, sizeof text, "%04X", memoryChecksum(memory));
    putAscii(record, ident::kChecksum, text, 4);
    record[ident::kOptionBits] =
        uint8_t((config.passwordSet ? 0x20 : 0) | (config.designation1 ? 0x01 : 0));
    record[ident::kStatusFlags] = config.overVoltage ? 0x01 : 0x00;
    std::snprintf(text, sizeof text, "%04X", lastUsedAddress(memory));
    putAscii(record, ident::kLastAddress, text, 4);
    std::snprintf(text, sizeof text, "%08u", config.pllReferenceHz % 100000000u);
    putAscii(record, ident::kPllReference, text, 8);
    // Cutting to 40 bytes drops the checksum, flags, last address and PLL fields, and keeps only
    // the first four ESN characters.
    if (shortRecord) {
        record.resize(ident::kShortLength);
        record[0] = uint8_t(ident::kShortLength);
    }
    return record;
}

}  // namespace radiosim
