/*
 * Implements a byte buffer that doubles as a first-in-first-out queue, kept in one heap block with
 * a read offset marking the first valid byte and a capacity counted from that offset. Assign and
 * the Append forms go through Resize, which calls Reallocate when the capacity is too small;
 * Reallocate moves the valid bytes to the block start and fills the rest with the fill byte.
 * TakeFront only advances the read offset until compaction is due, then ShrinkToFit reallocates. A
 * source that lies in the buffer's own storage is first copied to a temporary vector, because
 * reallocation would free it.
 */
#include "clone/image/cmcBuff.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "platform/Messages.h"

namespace {

// Value of one hexadecimal digit in either case, or -1 for any other character, which ParseHex
// then skips.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

cmcBuff::cmcBuff() {
    Clear();
}

// The fill byte is copied before Clear, so the one-byte starting storage already holds the copied
// fill byte.
cmcBuff::cmcBuff(const cmcBuff& other) : m_fill(other.m_fill) {
    Clear();
    Assign(other);
}

cmcBuff& cmcBuff::operator=(const cmcBuff& other) {
    if (this != &other) {
        m_fill = other.m_fill;
        Assign(other);
    }
    return *this;
}

// The moved-from buffer gets a fresh one-byte block, so its Ptr is never null and it remains
// usable as an empty buffer.
cmcBuff::cmcBuff(cmcBuff&& other) noexcept
    : m_storage(std::move(other.m_storage)),
      m_read(other.m_read),
      m_length(other.m_length),
      m_capacity(other.m_capacity),
      m_fill(other.m_fill) {
    other.m_storage = std::make_unique<uint8_t[]>(1);
    other.m_read = 0;
    other.m_length = 0;
    other.m_capacity = 1;
}

cmcBuff& cmcBuff::operator=(cmcBuff&& other) noexcept {
    if (this != &other) {
        // Swapping hands this buffer's old storage to other, whose destructor frees it; the fill
        // byte is copied, not swapped.
        std::swap(m_storage, other.m_storage);
        std::swap(m_read, other.m_read);
        std::swap(m_length, other.m_length);
        std::swap(m_capacity, other.m_capacity);
        m_fill = other.m_fill;
    }
    return *this;
}

void cmcBuff::Clear() {
    m_storage = std::make_unique<uint8_t[]>(1);
    m_storage[0] = m_fill;
    m_read = 0;
    m_length = 0;
    m_capacity = 1;
}

// Valid bytes move to offset 0, so the read offset resets and the whole new block counts as
// capacity; bytes past the kept length get the fill byte. Example: length 10 and size 4 keeps the
// first 4 bytes.
void cmcBuff::Reallocate(int32_t size) {
    auto fresh = std::make_unique<uint8_t[]>(static_cast<size_t>(size));
    const int32_t keep = std::min(m_length, size);
    if (keep > 0) std::memcpy(fresh.get(), Ptr(), static_cast<size_t>(keep));
    std::memset(fresh.get() + keep, m_fill, static_cast<size_t>(size - keep));
    m_storage = std::move(fresh);
    m_read = 0;
    m_capacity = size;
}

int32_t cmcBuff::Resize(int32_t n) {
    n = std::max(n, 0);
    if (m_capacity < n) {
        // Spare room is a quarter of the old length: growing a 100-byte buffer to 101 reserves 126
        // bytes. The 64-bit sum and the clamp keep the size inside int32.
        const int64_t grown = std::max<int64_t>(int64_t{n} + m_length / 4, 1);
        Reallocate(
            static_cast<int32_t>(std::min<int64_t>(grown, std::numeric_limits<int32_t>::max())));
    }
    // Shrinking keeps the storage, and bytes past the new length are not refilled.
    m_length = n;
    return m_length;
}

bool cmcBuff::Inside(const uint8_t* p) const {
    const uint8_t* begin = m_storage.get();
    const std::less<const uint8_t*> before;
    // std::less gives a total order even for pointers into unrelated blocks, so testing a foreign
    // source pointer is well defined. The upper bound is the end of the whole block.
    return !before(p, begin) && before(p, begin + m_read + m_capacity);
}

void cmcBuff::Assign(const cmcBuff& other) {
    if (this == &other) return;
    Assign(other.Ptr(), other.m_length);
}

void cmcBuff::Assign(const uint8_t* source, int32_t n) {
    n = source ? std::max(n, 0) : 0;
    // A source inside this buffer would be freed when Resize reallocates, so it is copied out
    // first.
    if (n > 0 && Inside(source)) {
        const std::vector<uint8_t> copy(source, source + n);
        Assign(copy.data(), n);
        return;
    }
    Resize(n);
    if (n > 0) std::memcpy(Ptr(), source, static_cast<size_t>(n));
}

void cmcBuff::Append(const cmcBuff& other) {
    // Appending a buffer to itself would read bytes that Resize may move, so a copy is appended
    // instead.
    if (this == &other) {
        const cmcBuff copy(other);
        Append(copy.Ptr(), copy.m_length);
        return;
    }
    Append(other.Ptr(), other.m_length);
}

void cmcBuff::Append(const uint8_t* source, int32_t n) {
    // A null source or a count of zero or less appends nothing.
    if (source == nullptr || n <= 0) return;
    if (Inside(source)) {
        const std::vector<uint8_t> copy(source, source + n);
        Append(copy.data(), n);
        return;
    }
    const int32_t old = m_length;
    // Resize may reallocate, so Ptr is read only after it.
    Resize(old + n);
    std::memcpy(Ptr() + old, source, static_cast<size_t>(n));
}

void cmcBuff::Append(uint8_t v) {
    const int32_t old = m_length;
    Resize(old + 1);
    Ptr()[old] = v;
}

void cmcBuff::AppendRepeat(uint8_t v, int32_t count) {
    if (count <= 0) return;
    const int32_t old = m_length;
    Resize(old + count);
    std::memset(Ptr() + old, v, static_cast<size_t>(count));
}

void cmcBuff::OutOfRange() {
    platform::fatalError("Out of cmcBuff element !");
}

uint8_t& cmcBuff::Element(int32_t i) {
    if (i < 0 || i >= m_length) OutOfRange();
    return Ptr()[i];
}

uint8_t cmcBuff::Element(int32_t i) const {
    if (i < 0 || i >= m_length) OutOfRange();
    return Ptr()[i];
}

int cmcBuff::TakeFront() {
    if (m_length <= 0) return -1;
    const int v = Ptr()[0];
    ++m_read;
    // Capacity drops by one because it is measured from the read position.
    --m_capacity;
    --m_length;
    // Example: after 5000 bytes have been taken with 3000 still queued, 5000 > 4096 and 5000 >=
    // 3000, so the block is reallocated to 3000 bytes and the read offset returns to 0.
    if (m_read > kCompactAfter && m_read >= m_length) ShrinkToFit();
    return v;
}

void cmcBuff::ShrinkToFit() {
    Reallocate(std::max(m_length, 1));
}

void cmcBuff::ParseHex(std::string_view text) {
    Clear();
    int high = -1;
    for (const char c : text) {
        const int v = HexValue(c);
        if (v < 0) continue;
        if (high < 0) {
            high = v;
        } else {
            Append(static_cast<uint8_t>(high << 4 | v));
            high = -1;
        }
    }
    // Example: "A1 b" gives 0xA1, then 0xB0 from the unpaired b.
    if (high >= 0) Append(static_cast<uint8_t>(high << 4));
}

uint8_t cmcBuff::GetNibble(int32_t i) const {
    // A negative nibble index is passed on as byte -1 so that Element rejects it; otherwise i / 2
    // would round -1 to byte 0.
    const uint8_t b = Element(i < 0 ? -1 : i / 2);
    return (i % 2 == 0) ? b >> 4 : b & 0x0F;
}

void cmcBuff::SetNibble(int32_t i, uint8_t v) {
    uint8_t& b = Element(i < 0 ? -1 : i / 2);
    if (i % 2 == 0) {
        // Only the upper four bits change. v is masked so that values above 15 do not spill into
        // the other nibble.
        b = static_cast<uint8_t>((b & 0x0F) | (v & 0x0F) << 4);
    } else {
        b = static_cast<uint8_t>((b & 0xF0) | (v & 0x0F));
    }
}

// Equality looks only at length and valid bytes; fill byte, capacity and read offset do not count.
bool cmcBuff::operator==(const cmcBuff& other) const {
    return m_length == other.m_length &&
           (m_length == 0 || std::memcmp(Ptr(), other.Ptr(), static_cast<size_t>(m_length)) == 0);
}
