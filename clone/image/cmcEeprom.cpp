/*
 * Keeps a memory image as a byte vector with address-tested access. Single-byte access calls
 * platform::fatalError on an address outside the image. Block copies do nothing when the block
 * does not lie wholly inside the image or the pointer is null.
 */
#include "clone/image/cmcEeprom.h"

#include <algorithm>
#include <cstring>

#include "platform/Messages.h"

void cmcEeprom::SetSize(int32_t n) {
    if (n <= 0) {
        // Swapping with an empty vector also releases the capacity, not just the size.
        std::vector<uint8_t>().swap(m_data);
        return;
    }
    if (n != Size()) {
        // A size change makes a fresh allocation instead of resizing in place; either way the fill
        // below leaves every byte at zero.
        std::vector<uint8_t>().swap(m_data);
        m_data.resize(static_cast<size_t>(n));
    }
    std::fill(m_data.begin(), m_data.end(), uint8_t{0});
}

void cmcEeprom::Fill(uint8_t v) {
    std::fill(m_data.begin(), m_data.end(), v);
}

uint8_t cmcEeprom::GetByte(int32_t a) const {
    if (!ValidAddress(a)) platform::fatalError("Out of EEPROM image address (GetByte).");
    return m_data[static_cast<size_t>(a)];
}

void cmcEeprom::SetByte(int32_t a, uint8_t v) {
    if (!ValidAddress(a)) platform::fatalError("Out of EEPROM image address (SetByte).");
    m_data[static_cast<size_t>(a)] = v;
}

bool cmcEeprom::ValidBlock(int32_t a, int32_t n) const {
    // The sum is formed in 64 bits, so a = 10 with n = INT32_MAX is refused instead of wrapping; a
    // count of zero or less is refused too.
    return a >= 0 && a < Size() && n > 0 && int64_t{a} + n <= Size();
}

void cmcEeprom::WriteBlock(int32_t a, const uint8_t* source, int32_t n) {
    if (!ValidBlock(a, n) || source == nullptr) return;
    // memmove lets the source overlap the image's own bytes.
    std::memmove(m_data.data() + a, source, static_cast<size_t>(n));
}

void cmcEeprom::ReadBlock(int32_t a, uint8_t* destination, int32_t n) const {
    if (!ValidBlock(a, n) || destination == nullptr) return;
    std::memmove(destination, m_data.data() + a, static_cast<size_t>(n));
}

void cmcEeprom::Assign(const cmcEeprom& other) {
    if (&other == this) return;
    // SetSize zeroes the bytes before they are overwritten; an empty other leaves this image empty
    // as well.
    SetSize(other.Size());
    std::copy(other.m_data.begin(), other.m_data.end(), m_data.begin());
}

bool cmcEeprom::Equal(const cmcEeprom& other) const {
    // Vector equality compares sizes first, then bytes.
    return m_data == other.m_data;
}
