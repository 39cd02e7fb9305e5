#pragma once
// A growable byte buffer that is also a first-in-first-out queue: frame assembly and the serial
// receive and transmit queues use it.
//
//   storage:  [ consumed prefix | length valid bytes | spare room ]
//             ^ start            ^ read position                  ^ end (capacity from the read
//                                                                   position to here)
//
// Growth adds a quarter of the current length as spare room, so single-byte appends are
// amortised. Taking bytes from the front only advances the read position; the consumed prefix is
// given back once it is larger than kCompactAfter bytes and at least as large as what is still
// queued, so draining a long queue byte by byte costs a constant amount per byte.
#include <cstdint>
#include <memory>
#include <string_view>

class cmcBuff {
  public:
    static constexpr int32_t kCompactAfter = 4096;

    cmcBuff();
    cmcBuff(const cmcBuff& other);
    cmcBuff& operator=(const cmcBuff& other);
    cmcBuff(cmcBuff&& other) noexcept;
    cmcBuff& operator=(cmcBuff&& other) noexcept;
    ~cmcBuff() = default;

    // Back to the empty state: length 0, one byte of storage. The fill byte stays.
    void Clear();
    // Sets the length to n (n < 0 counts as 0). Growing beyond the capacity reallocates with a
    // quarter of the old length as spare room and sets the new bytes to the fill byte; shrinking
    // only lowers the length. Returns the new length.
    int32_t Resize(int32_t n);
    int32_t Length() const { return m_length; }
    int32_t Capacity() const { return m_capacity; }
    // The first valid byte.
    uint8_t* Ptr() { return m_storage.get() + m_read; }
    const uint8_t* Ptr() const { return m_storage.get() + m_read; }

    void SetFillByte(uint8_t v) { m_fill = v; }
    uint8_t FillByte() const { return m_fill; }

    void Assign(const cmcBuff& other);
    void Assign(const uint8_t* source, int32_t n);
    void Append(const cmcBuff& other);
    void Append(const uint8_t* source, int32_t n);
    void Append(uint8_t v);
    void AppendRepeat(uint8_t v, int32_t count);

    // Bounds-tested access; an index outside 0 to length - 1 ends the program.
    uint8_t& Element(int32_t i);
    uint8_t Element(int32_t i) const;

    // Removes the first byte and returns it as 0 to 255; -1 when the buffer is empty.
    int TakeFront();
    // Reallocates the storage to exactly max(length, 1) bytes.
    void ShrinkToFit();

    // Replaces the contents with the bytes of a hexadecimal text: digit pairs give bytes (high
    // nibble first), other characters are skipped, an unpaired last digit gives its high nibble.
    void ParseHex(std::string_view text);

    // Nibble i lies in byte i / 2: the high nibble for even i, the low one for odd i.
    // Bounds-tested like Element.
    uint8_t GetNibble(int32_t i) const;
    void SetNibble(int32_t i, uint8_t v);

    bool operator==(const cmcBuff& other) const;

  private:
    void Reallocate(int32_t size);
    bool Inside(const uint8_t* p) const;  // p points into this buffer's own storage
    [[noreturn]] static void OutOfRange();

    std::unique_ptr<uint8_t[]> m_storage;
    int32_t m_read = 0;      // offset of the first valid byte in the storage
    int32_t m_length = 0;    // valid bytes
    int32_t m_capacity = 0;  // bytes from the read position to the end of the storage
    uint8_t m_fill = 0;
};
