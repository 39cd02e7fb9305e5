#pragma once
// The memory image: a fixed-size byte array holding the transceiver's memory as read by cloning
// or loaded from a clone file, followed by the model's expanded working area. The model sets the
// size once at start-up. Images are plain values; copies are made with Assign.
#include <cstdint>
#include <utility>
#include <vector>

class cmcEeprom {
  public:
    cmcEeprom() = default;
    cmcEeprom(const cmcEeprom&) = delete;  // several megabytes: copy on purpose, with Assign
    cmcEeprom& operator=(const cmcEeprom&) = delete;
    // A moved-from image is left without data (size 0).
    cmcEeprom(cmcEeprom&& other) noexcept : m_data(std::exchange(other.m_data, {})) {}
    cmcEeprom& operator=(cmcEeprom&& other) noexcept {
        m_data = std::exchange(other.m_data, {});
        return *this;
    }

    // Reallocates when n differs from the size; every byte is 0 afterwards, also when the size
    // did not change. n <= 0 leaves the image without data.
    void SetSize(int32_t n);
    // The size is the data's: the two can never disagree.
    int32_t Size() const { return static_cast<int32_t>(m_data.size()); }
    bool ValidAddress(int32_t a) const { return a >= 0 && a < Size(); }
    void Fill(uint8_t v);

    // Bounds-tested access. An address outside the image is a programming error that ends the
    // program.
    uint8_t GetByte(int32_t a) const;
    void SetByte(int32_t a, uint8_t v);

    // Copy n bytes to or from address a. A range that does not lie wholly inside the image
    // copies nothing; callers that must know test ValidAddress first.
    void WriteBlock(int32_t a, const uint8_t* source, int32_t n);
    void ReadBlock(int32_t a, uint8_t* destination, int32_t n) const;

    // Becomes a copy of other (size and every byte).
    void Assign(const cmcEeprom& other);
    bool Equal(const cmcEeprom& other) const;
    bool Differs(const cmcEeprom& other) const { return !Equal(other); }

    // The raw bytes, for bulk work that has already checked its range (nullptr without data).
    const uint8_t* Data() const { return m_data.empty() ? nullptr : m_data.data(); }
    uint8_t* Data() { return m_data.empty() ? nullptr : m_data.data(); }

  private:
    bool ValidBlock(int32_t a, int32_t n) const;

    std::vector<uint8_t> m_data;
};
