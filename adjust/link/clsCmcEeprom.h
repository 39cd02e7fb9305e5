#pragma once
// The transceiver's memory image as the adjust utility holds it: eeSize bytes (32736 after
// creation), addresses 0 to eeSize - 1. Every access outside that range is refused or reads 0.
#include <cstdint>
#include <vector>

class clsCmcEeprom {
  public:
    using Bytes = std::vector<uint8_t>;
    static constexpr uint32_t kDefaultSize = 0x7FE0;

    clsCmcEeprom() { seteeSize(kDefaultSize); }

    uint32_t eeSize() const { return static_cast<uint32_t>(m_bytes.size()); }
    // Reallocates the image with every byte zero.
    void seteeSize(uint32_t size) { m_bytes.assign(size, 0); }

    // 0 outside the image.
    uint8_t ReadByte(int64_t address) const;
    // 0 written, 1 refused (outside the image).
    int WriteByte(int64_t address, uint8_t value);
    // The bit's value; false outside the image or for a bit number other than 0-7.
    bool ReadBit(int64_t address, int bit) const;
    // count copies of value from address; refused unless the whole block lies in the image
    // (a block that ends at the image's last byte is accepted).
    int FillBlock(int64_t address, uint8_t value, int64_t count);
    // All bytes from address; refused unless the first and the last address lie in the image.
    int WriteBlock(int64_t address, const Bytes& bytes);
    // count bytes from address; empty unless the whole block lies in the image.
    Bytes ReadBlock(int64_t address, int64_t count) const;

    bool operator==(const clsCmcEeprom&) const = default;

  private:
    bool valid(int64_t address) const {
        return address >= 0 && address < static_cast<int64_t>(m_bytes.size());
    }
    bool validBlock(int64_t address, int64_t count) const {
        return count >= 0 && valid(address) && (count == 0 || valid(address + count - 1));
    }
    Bytes m_bytes;
};
