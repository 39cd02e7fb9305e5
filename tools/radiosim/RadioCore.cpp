/*
 * Implements the radio's protocol state. hear feeds bytes to the frame assembler, and each
 * complete frame from the computer goes by its command to the identify, read, write, link or
 * adjust handlers. Every reply is queued as an Emission, which takeEmissions hands out and clears.
 * Link commands set the speed, write mode and password digits; the read and write handlers check
 * these, and endTransfer resets them. Every fault test calls FaultPlan::strikes, so the order and
 * number of those calls in a handler decide which occurrence each fault counts.
 */
#include "tools/radiosim/RadioCore.h"

#include <cstdio>
#include <cstring>

#include "tools/radiosim/IdentRecord.h"

namespace radiosim {

namespace {

// Frame commands.
enum Command : uint8_t {
    kIdentify = 0xE0,
    kIdentity = 0xE1,
    kReadMemory = 0xE2,
    kWriteMemory = 0xE3,
    kData = 0xE4,
    kEndOfData = 0xE5,
    kWriteResult = 0xE6,
    kCommandFrame = 0xE8,
};
// Link sub-commands of E8.
enum LinkCommand : uint8_t {
    kSpeed = 0x01,
    kPasswordDigit = 0x99,
    kTransferMode = 0x55,
};

constexpr uint8_t kToRadio = 0xEE;
constexpr uint8_t kToComputer = 0xEF;
constexpr char kEndText[] = "Vexa Inc.";
constexpr uint8_t kGarbage[] = {0x00, 0x55, 0xAA, 0x13, 0x7F};

// Only upper-case digits count, so lower-case hexadecimal is rejected.
int hexDigit(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Two ASCII hexadecimal digits as a byte; -1 when either is no upper-case digit.
int hexPair(uint8_t hi, uint8_t lo) {
    const int h = hexDigit(hi);
    const int l = hexDigit(lo);
    return (h < 0 || l < 0) ? -1 : h * 16 + l;
}

void appendHex(std::vector<uint8_t>& out, uint32_t value, int digits) {
    char text[12];
    // The value is zero-padded to the given width in upper case, so 0x1A3 with four digits gives
    // "01A3".
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    out.insert(out.end(), text, text + digits);
}

}  // namespace

RadioCore::RadioCore(SimConfig config, Memory memory)
    : m_config(std::move(config)), m_memory(std::move(memory)) {
    // A shorter image is padded with zeros and a longer one is cut, so indexing up to kLastAddress
    // stays inside the vector.
    m_memory.resize(kMemorySize, 0x00);
    m_adjust.load(m_memory);
}

void RadioCore::hear(uint8_t byte) {
    if (m_assembler.feed(byte)) onFrame(m_assembler.frame());
}

void RadioCore::noise() {
    m_assembler.reset();
}

std::vector<Emission> RadioCore::takeEmissions() {
    std::vector<Emission> out;
    out.swap(m_emissions);
    return out;
}

bool RadioCore::modelMatches(const std::vector<uint8_t>& frame) const {
    // Bytes 3 and 4 follow destination, source and command, and hold the model number with the
    // high byte first.
    return frame.size() >= 5 && frame[3] == (kModelNumber >> 8) &&
           frame[4] == (kModelNumber & 0xFF);
}

void RadioCore::onFrame(const std::vector<uint8_t>& frame) {
    // Only frames addressed to EE from EF are handled. E4 and E5 skip the model check and count
    // only while a write session is active.
    if (frame.size() < 3 || frame[0] != kToRadio || frame[1] != kToComputer) return;
    const uint8_t command = frame[2];
    switch (command) {
        case kIdentify:
            if (modelMatches(frame)) identify();
            break;
        case kReadMemory:
            if (modelMatches(frame) && !m_writeMode &&
                (!m_config.passwordSet || m_passwordDigits == m_config.password))
                sendMemory();
            break;
        case kWriteMemory:
            if (modelMatches(frame) && m_writeMode) startWrite();
            break;
        case kData:
            if (m_write.active) writeRecord(frame);
            break;
        case kEndOfData:
            if (m_write.active) endWrite(frame);
            break;
        case kCommandFrame:
            // E8 needs ten bytes: sub-command or adjust code at index 7, and its two parameter
            // characters at 8 and 9.
            if (!modelMatches(frame) || frame.size() < 10) break;
            if (frame[7] == kSpeed || frame[7] == kPasswordDigit || frame[7] == kTransferMode)
                linkCommand(frame[7], frame[8], frame[9]);
            else
                adjustCommand(frame);
            break;
        default:
            break;
    }
}

void RadioCore::identify() {
    uint32_t delay = 0;
    // The gate runs first, so when no answer goes out, the E1 faults below are not counted.
    if (!answerGate(delay)) return;
    FaultPlan& faults = m_config.faults;
    const bool wrongModel = faults.strikes(Fault::WrongModel);
    const bool shortRecord = faults.strikes(Fault::ShortRecord);
    // This fault changes only the reported byte; the read end still uses the configured map
    // revision.
    const uint8_t mapRevision = faults.strikes(Fault::MapRev4) ? 4 : m_config.mapRevision;
    std::vector<uint8_t> payload;
    const uint16_t model = wrongModel ? 0x2726 : kModelNumber;
    payload.push_back(uint8_t(model >> 8));
    payload.push_back(uint8_t(model));
    payload.push_back(uint8_t(m_config.variant >> 8));
    payload.push_back(uint8_t(m_config.variant));
    const std::vector<uint8_t> record =
        buildIdentRecord(m_config, m_memory, mapRevision, shortRecord);
    payload.insert(payload.end(), record.begin(), record.end());
    emitFrame(kIdentity, payload, delay);
}

void RadioCore::sendMemory() {
    uint32_t delay = 0;
    if (!answerGate(delay)) return;
    const uint32_t end = readEnd(m_memory, m_config.mapRevision);
    uint32_t records = 0;
    // A read end of 0x0A3F gives 164 records at addresses 0x0000 to 0x0A30. The final record is
    // shorter than 16 bytes only when end + 1 is not a multiple of 16.
    for (uint32_t a = 0; a <= end; a += 16) {
        const uint32_t n = (end - a + 1) < 16 ? (end - a + 1) : 16;
        std::vector<uint8_t> text;
        appendHex(text, a, 4);
        appendHex(text, n, 2);
        uint32_t sum = (a >> 8) + (a & 0xFF) + n;
        for (uint32_t i = 0; i < n; ++i) {
            appendHex(text, m_memory[a + i], 2);
            sum += m_memory[a + i];
        }
        // Address 0x0010 with 16 zero bytes sums to 0x20, so the checksum is 0xE0 and all record
        // bytes sum to 0 modulo 256. The uint8_t cast turns 0x100 into 0.
        uint8_t checksum = uint8_t(0x100 - (sum & 0xFF));
        if (m_config.faults.strikes(Fault::BadChecksum)) checksum = uint8_t(checksum + 1);
        appendHex(text, checksum, 2);
        // Only the first record carries the answer delay; the others follow it directly.
        emitFrame(kData, text, records == 0 ? delay : 0);
        ++records;
    }
    std::vector<uint8_t> end5(kEndText, kEndText + std::strlen(kEndText));
    uint32_t count = records;
    if (m_config.faults.strikes(Fault::WrongCount)) ++count;
    // The record count goes out modulo 256, so 164 records are sent as "A4".
    appendHex(end5, count & 0xFF, 2);
    emitFrame(kEndOfData, end5, 0);
    endTransfer();
}

void RadioCore::startWrite() {
    uint32_t delay = 0;
    if (!answerGate(delay)) return;
    // The pending copy starts as the whole current memory, so addresses that no record covers keep
    // their contents.
    m_write = WriteSession{true, false, 0, m_memory};
    emitGoAhead(delay);
}

void RadioCore::writeRecord(const std::vector<uint8_t>& frame) {
    // Records are counted before any check, so malformed ones still count towards the E5 total.
    ++m_write.records;
    const size_t chars = frame.size() - 3;
    // At least address (4), count (2), one data byte (2) and checksum (2) characters are needed,
    // and the total must be even.
    if (chars < 10 || chars % 2 != 0) {
        m_write.bad = true;
        return;
    }
    std::vector<uint8_t> bytes;
    for (size_t i = 3; i + 1 < frame.size(); i += 2) {
        const int v = hexPair(frame[i], frame[i + 1]);
        if (v < 0) {
            m_write.bad = true;
            return;
        }
        bytes.push_back(uint8_t(v));
    }
    const uint32_t address = (uint32_t{bytes[0]} << 8) | bytes[1];
    const uint32_t n = bytes[2];
    // The decoded record is two address bytes, the count, n data bytes and the checksum.
    if (n == 0 || bytes.size() != n + 4) {
        m_write.bad = true;
        return;
    }
    uint32_t sum = 0;
    for (uint8_t b : bytes) sum += b;
    // The sum over every decoded byte, checksum included, must be 0 modulo 256, and the data must
    // end within the memory. A failed record only marks the session bad, so later records are
    // still parsed.
    if ((sum & 0xFF) != 0 || address + n - 1 > kLastAddress) {
        m_write.bad = true;
    } else {
        std::memcpy(&m_write.pending[address], &bytes[3], n);
        // The record is accepted, but its first byte is kept wrong in the memory.
        if (m_config.faults.strikes(Fault::CorruptStore))
            m_write.pending[address] = uint8_t(~m_write.pending[address]);
    }
    // A 16-byte record at 0x0050 ends at 0x0060, which is 96 modulo 128, so a go-ahead follows.
    // This happens whether or not the record was accepted.
    if ((address + n) % 128 == 96) {
        uint32_t delay = 0;
        if (answerGate(delay)) emitGoAhead(delay + m_config.writeDelayMs);
    }
}

void RadioCore::endWrite(const std::vector<uint8_t>& frame) {
    uint32_t delay = 0;
    // The gate runs before judging, so even with the answer withheld, the write is still applied
    // or dropped and the transfer ends.
    const bool answer = answerGate(delay);
    std::vector<uint8_t> expected(kEndText, kEndText + std::strlen(kEndText));
    // The expected E5 text is the end text plus the count of E4 records received, modulo 256, as
    // two hexadecimal digits.
    appendHex(expected, m_write.records & 0xFF, 2);
    const std::vector<uint8_t> got(frame.begin() + 3, frame.end());
    bool good = !m_write.bad && got == expected;
    if (m_config.faults.strikes(Fault::WriteRejected)) good = false;
    // The memory is replaced in one step, so a rejected write leaves it untouched.
    if (good) m_memory = m_write.pending;
    if (answer) emitFrame(kWriteResult, {uint8_t(good ? 0x00 : 0x01)}, delay);
    endTransfer();
}

void RadioCore::linkCommand(uint8_t sub, uint8_t p1, uint8_t p2) {
    switch (sub) {
        case kSpeed:
            // Any other pair of speed characters leaves the speed unchanged.
            if (p1 == '2' && p2 == '7') m_baud = 9600;
            if (p1 == '0' && p2 == '9') m_baud = 38400;
            break;
        case kPasswordDigit:
            if (p1 == '0' && p2 >= '0' && p2 <= '9') {
                m_passwordDigits.push_back(char(p2));
                // Only the last six digits are kept: entering 1234567 leaves "234567" for the
                // comparison in onFrame.
                if (m_passwordDigits.size() > 6) m_passwordDigits.erase(0, 1);
            }
            break;
        case kTransferMode:
            if (p1 == '0' && (p2 == '0' || p2 == '1')) m_writeMode = (p2 == '1');
            break;
        default:
            break;
    }
}

void RadioCore::adjustCommand(const std::vector<uint8_t>& frame) {
    const uint8_t code = frame[7];
    // The value must be two upper-case hexadecimal digits. Commands that AdjustModel returns no
    // reading for get no answer.
    const int value = hexPair(frame[8], frame[9]);
    if (value < 0) return;
    const std::optional<uint8_t> reading = m_adjust.command(code, uint8_t(value), m_memory);
    if (!reading) return;
    uint32_t delay = 0;
    if (!answerGate(delay)) return;
    // The reply repeats frame bytes 3 to 7 and appends the reading as two hexadecimal digits.
    std::vector<uint8_t> payload(frame.begin() + 3, frame.begin() + 8);  // M, S, command
    appendHex(payload, *reading, 2);
    emitFrame(kCommandFrame, payload, delay);
}

void RadioCore::endTransfer() {
    m_baud = 9600;
    m_writeMode = false;
    m_passwordDigits.clear();
    // Resetting the session also clears the active flag and releases the pending copy.
    m_write = WriteSession{};
}

bool RadioCore::answerGate(uint32_t& delayMs) {
    if (m_config.faults.strikes(Fault::NoAnswer)) return false;
    // NoAnswer is counted first, so Slow counts only answers that actually go out.
    delayMs = m_config.faults.strikes(Fault::Slow) ? m_config.slowMs : 0;
    return true;
}

void RadioCore::emitFrame(uint8_t command, const std::vector<uint8_t>& payload, uint32_t delayMs) {
    Emission e;
    e.baud = m_baud;
    e.delayMs = delayMs;
    // The stray bytes come before the preamble, inside the same emission.
    if (m_config.faults.strikes(Fault::Garbage))
        e.bytes.assign(std::begin(kGarbage), std::end(kGarbage));
    const uint8_t head[] = {0xFE, 0xFE, kToComputer, kToRadio, command};
    e.bytes.insert(e.bytes.end(), std::begin(head), std::end(head));
    e.bytes.insert(e.bytes.end(), payload.begin(), payload.end());
    e.bytes.push_back(0xFD);
    if (m_config.faults.strikes(Fault::DropByte)) {
        // The middle byte of the payload goes missing (the command byte for an empty payload).
        const size_t payloadAt = e.bytes.size() - 1 - payload.size();
        // With a three-byte payload the second payload byte is lost; with an empty payload the
        // command byte is lost.
        const size_t lost = payload.empty() ? payloadAt - 1 : payloadAt + payload.size() / 2;
        e.bytes.erase(e.bytes.begin() + long(lost));
    }
    m_emissions.push_back(std::move(e));
}

void RadioCore::emitGoAhead(uint32_t delayMs) {
    const uint8_t b = m_config.faults.strikes(Fault::Refuse) ? 0xFA : 0xFB;
    // A go-ahead is a single byte at the current speed, marked as not being a frame.
    m_emissions.push_back(Emission{{b}, m_baud, delayMs, false});
}

}  // namespace radiosim
