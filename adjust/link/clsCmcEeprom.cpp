/*
 * Gives bounds-checked access to the image vector. Single reads outside the image yield 0, and
 * single writes there are refused with 1. Block calls check the whole span before touching
 * anything, so a refused call changes nothing.
 */
#include "adjust/link/clsCmcEeprom.h"

#include <algorithm>

uint8_t clsCmcEeprom::ReadByte(int64_t address) const {
    return valid(address) ? m_bytes[static_cast<size_t>(address)] : 0;
}

int clsCmcEeprom::WriteByte(int64_t address, uint8_t value) {
    if (!valid(address)) return 1;
    m_bytes[static_cast<size_t>(address)] = value;
    return 0;
}

bool clsCmcEeprom::ReadBit(int64_t address, int bit) const {
    if (bit < 0 || bit > 7) return false;
    return (ReadByte(address) >> bit) & 1;
}

int clsCmcEeprom::FillBlock(int64_t address, uint8_t value, int64_t count) {
    // With 32736 bytes, address 32730 and count 6 ends at 32735 and is filled, while count 7 is
    // refused. Count 0 is accepted only at an address inside the image.
    if (!validBlock(address, count)) return 1;
    std::fill_n(m_bytes.begin() + address, count, value);
    return 0;
}

int clsCmcEeprom::WriteBlock(int64_t address, const Bytes& bytes) {
    const auto count = static_cast<int64_t>(bytes.size());
    if (!validBlock(address, count)) return 1;
    std::copy(bytes.begin(), bytes.end(), m_bytes.begin() + address);
    return 0;
}

clsCmcEeprom::Bytes clsCmcEeprom::ReadBlock(int64_t address, int64_t count) const {
    if (!validBlock(address, count)) return {};
    return Bytes(m_bytes.begin() + address, m_bytes.begin() + address + count);
}
