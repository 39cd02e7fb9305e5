/*
 * Builds raw frames for the radio and reads its answers through a SerialDevice. Each builder wraps
 * its payload in the FE FE EE EF command … FD envelope. An E4 record carries its address, length,
 * data and checksum as ASCII hex digits. RawLink::pull moves every readable byte into m_rx, and
 * echo, frame and byte take bytes only from its front, so they come out in the order they arrived.
 */
#include "RawLink.h"

#include <cstdio>

#include "support/TestSupport.h"

namespace rawlink {

Bytes hex(const std::string& text) {
    Bytes out;
    std::string digits;
    for (char c : text)
        if (c != ' ') digits += c;
    // An odd last digit is dropped.
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(uint8_t(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return out;
}

Bytes toRadio(uint8_t command, const Bytes& payload) {
    Bytes f = {0xFE, 0xFE, 0xEE, 0xEF, command};
    f.insert(f.end(), payload.begin(), payload.end());
    f.push_back(0xFD);
    return f;
}

Bytes modelFrame(uint8_t command, uint16_t model) {
    return toRadio(command, {uint8_t(model >> 8), uint8_t(model), 0x00, 0x00});
}

Bytes linkFrame(uint8_t sub, char p1, char p2) {
    return toRadio(0xE8, {0x27, 0x25, 0x00, 0x00, sub, uint8_t(p1), uint8_t(p2)});
}

Bytes adjustFrame(uint8_t code, uint8_t value) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value);
    // A value of 0x5A goes out as the characters '5' and 'A'.
    return toRadio(0xE8, {0x27, 0x25, 0x00, 0x00, code, uint8_t(text[0]), uint8_t(text[1])});
}

Bytes dataFrame(uint16_t address, const Bytes& data, uint8_t checksumError) {
    Bytes raw = {uint8_t(address >> 8), uint8_t(address), uint8_t(data.size())};
    raw.insert(raw.end(), data.begin(), data.end());
    uint32_t sum = 0;
    for (uint8_t b : raw) sum += b;
    // Makes the byte sum of address, length, data and checksum 0 modulo 256; checksumError is
    // added on top to spoil it. For example, at 0x0100 with sixteen bytes of 0x41 the sum is
    // 0x421, so the checksum is 0x100 - 0x21 = 0xDF.
    raw.push_back(uint8_t(0x100 - (sum & 0xFF) + checksumError));
    Bytes text;
    for (uint8_t b : raw) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", b);
        text.push_back(uint8_t(pair[0]));
        text.push_back(uint8_t(pair[1]));
    }
    return toRadio(0xE4, text);
}

Record decodeRecord(const Bytes& frame) {
    Record r;
    // FE EF EE E4 text FD
    if (frame.size() < 5 + 10 || frame[3] != 0xE4) return r;
    const std::string text(frame.begin() + 4, frame.end() - 1);
    if (text.size() % 2 != 0 || text.find_first_not_of("0123456789ABCDEF") != std::string::npos)
        return r;
    Bytes raw = hex(text);
    // The raw bytes are two of address, one of length, the data and one of checksum.
    if (raw.size() != size_t(raw[2]) + 4) return r;
    r.wellFormed = true;
    uint32_t sum = 0;
    for (uint8_t b : raw) sum += b;
    // The checksum byte is included in the sum, so a good record totals 0 modulo 256.
    r.checksumOk = (sum & 0xFF) == 0;
    r.address = uint16_t((raw[0] << 8) | raw[1]);
    r.data.assign(raw.begin() + 3, raw.end() - 1);
    return r;
}

bool RawLink::open(const std::string& path, int baud) {
    m_settings.baud = baud;
    return m_dev.open(path, m_settings);
}

bool RawLink::setBaud(int baud) {
    m_settings.baud = baud;
    return m_dev.configure(m_settings);
}

void RawLink::send(const Bytes& bytes) {
    size_t done = 0;
    testsupport::waitUntil(
        [&] {
            // The device may take only part of the bytes. The loop retries with the rest, stops on
            // an error, and gives up after five seconds.
            const long n = m_dev.write(bytes.data() + done, bytes.size() - done);
            if (n > 0) done += size_t(n);
            return done == bytes.size() || n < 0;
        },
        std::chrono::seconds(5));
}

void RawLink::pull() {
    uint8_t buf[4096];
    for (;;) {
        // Reads until a read returns nothing.
        const size_t n = m_dev.read(buf, sizeof buf);
        if (n == 0) return;
        m_rx.insert(m_rx.end(), buf, buf + n);
    }
}

bool RawLink::waitBytes(size_t n, std::chrono::milliseconds bound) {
    return testsupport::waitUntil(
        [&] {
            pull();
            return m_rx.size() >= n;
        },
        bound);
}

bool RawLink::echo(const Bytes& sent, std::chrono::milliseconds bound) {
    if (!waitBytes(sent.size(), bound)) return false;
    // On a mismatch the bytes stay in m_rx for later callers.
    if (!std::equal(sent.begin(), sent.end(), m_rx.begin())) return false;
    m_rx.erase(m_rx.begin(), m_rx.begin() + long(sent.size()));
    return true;
}

Bytes RawLink::frame(std::chrono::milliseconds bound, Bytes* skipped) {
    size_t end = 0;
    const bool got = testsupport::waitUntil(
        [&] {
            pull();
            // Each poll scans from the front for the first FD.
            for (size_t i = 0; i < m_rx.size(); ++i) {
                if (m_rx[i] == 0xFD) {
                    end = i;
                    return true;
                }
            }
            return false;
        },
        bound);
    if (!got) return {};
    size_t start = end;
    while (start > 0 && m_rx[start] != 0xFE) --start;
    // Only the one FE just before it counts as preamble and is kept out of skipped. For FE FE FE
    // EF, the first FE goes to skipped and the frame begins at the third FE.
    const size_t frameStart = (start > 0 && m_rx[start - 1] == 0xFE) ? start - 1 : start;
    if (skipped) skipped->assign(m_rx.begin(), m_rx.begin() + long(frameStart));
    Bytes f(m_rx.begin() + long(start), m_rx.begin() + long(end) + 1);
    // The skipped bytes are discarded along with the frame.
    m_rx.erase(m_rx.begin(), m_rx.begin() + long(end) + 1);
    return f;
}

int RawLink::byte(std::chrono::milliseconds bound) {
    if (!waitBytes(1, bound)) return -1;
    const int b = m_rx.front();
    // Takes the byte from the front, in arrival order.
    m_rx.erase(m_rx.begin());
    return b;
}

void RawLink::drain() {
    pull();
    // Pulls first so that bytes already waiting on the device are discarded as well.
    m_rx.clear();
}

}  // namespace rawlink
