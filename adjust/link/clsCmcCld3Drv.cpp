/*
 * Frames and runs exchanges with the transceiver through the serial form. Each payload goes out as
 * FE FE EE EF, the payload, FD. Depending on the work mode, the driver then waits for the echo, an
 * answer, or nothing, and task checks the timeouts on each poll. read passes received bytes to
 * scanEcho or scanAnswer, which hand each complete answer to DispatchAnswer; that routes by work
 * mode and command byte to the identify (E1), data and end-of-read (E4, E5) or adjust (E8)
 * handler. setnowError records errors and ends the exchange, and m_idle together with an empty
 * m_sentFrame decides whether the next frame may go out.
 */
#include "adjust/link/clsCmcCld3Drv.h"

#include <algorithm>
#include <optional>

#include "adjust/link/Common.h"
#include "adjust/link/clsCmcEeprom.h"
#include "adjust/link/frmCom.h"

namespace {

constexpr uint8_t kPreamble = 0xFE;
constexpr uint8_t kEnd = 0xFD;
constexpr uint8_t kToRadio = 0xEE;
constexpr uint8_t kToComputer = 0xEF;

constexpr uint8_t kCmdIdentAnswer = 0xE1;
constexpr uint8_t kCmdData = 0xE4;
constexpr uint8_t kCmdEnd = 0xE5;
constexpr uint8_t kCmdAdjust = 0xE8;

// The maker's name that closes a read.
constexpr uint8_t kMakerName[] = {'V', 'e', 'x', 'a', ' ', 'I', 'n', 'c', '.'};

// Room the output buffer must have before a frame is written.
constexpr int kOutRoom = 257;

std::optional<uint8_t> hexPair(uint8_t hi, uint8_t lo) {
    // Two ASCII hex digits become one byte, for example '3' and 'F' give 3Fh.
    const auto v = Common::AsciiHexToInt({hi, lo});
    if (!v) return std::nullopt;
    return static_cast<uint8_t>(*v);
}

// Radio names as the frame carries them: bytes whose hex text is all decimal digits.
bool decimalNames(const clsCmcCld3Drv::Bytes& frame, size_t from, size_t count) {
    const std::string hex = Common::BytesToHexText(
        {frame.begin() + static_cast<long>(from), frame.begin() + static_cast<long>(from + count)});
    // Bytes 27h 25h give "2725" and pass; a byte such as 2Ah gives an "A" and fails.
    return std::all_of(hex.begin(), hex.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

clsCmcCld3Drv::clsCmcCld3Drv(frmCom& com) : m_com(com) {}

void clsCmcCld3Drv::setworkMode(int16_t mode) {
    m_workMode = mode;
    // Only identify and read wait for an answer frame; any other mode sets this false.
    m_waitAnswer = mode == kIdentify || mode == kRead;
    m_lastEeAdr = 0;
}

bool clsCmcCld3Drv::SendEnable() const {
    // Sending needs an idle driver, the form's permission and at least kOutRoom (257) free bytes
    // in the output buffer.
    return m_idle && m_com.comSendEnable() &&
           m_com.MsCom.OutBufferSize() - m_com.MsCom.OutBufferCount() >= kOutRoom;
}

clsCmcCld3Drv::Bytes clsCmcCld3Drv::BuildFrame(const Bytes& payload) {
    // A payload of E1 gives FE FE EE EF E1 FD.
    Bytes frame{kPreamble, kPreamble, kToRadio, kToComputer};
    frame.insert(frame.end(), payload.begin(), payload.end());
    frame.push_back(kEnd);
    return frame;
}

int clsCmcCld3Drv::Send(const Bytes& payload) {
    const int result = RealSend(payload);
    // The retry budget is reloaded after every fresh send; RetrySend uses it up.
    m_retriesLeft = m_retryCount;
    // A frame that cannot go out would otherwise leave the exchange "ended" without error.
    if (result != 0) setnowError(kErrNoEcho);
    return result;
}

int clsCmcCld3Drv::RealSend(const Bytes& payload) {
    // A frame still waiting for its echo or answer blocks any new one, which returns 1.
    if (!SendEnable() || !m_sentFrame.empty()) return 1;
    m_sentPayload = payload;
    const Bytes frame = BuildFrame(payload);
    // In adjust mode the byte after the command and the four name bytes is kept, so AnswerE8 can
    // compare it with the same position in the answer.
    if (m_workMode == kAdjust && payload.size() >= 6) m_e8Check = payload[5];
    // Bytes left from an earlier exchange would otherwise be searched for this frame's echo.
    ClearRxBuffer();
    m_com.MsCom.Output(frame);
    m_idle = false;
    m_sentFrame = frame;
    if (waitEcho()) {
        m_wait = Wait::Echo;
        m_timeout.setCounter(kEchoTimeoutMs);
        m_running = true;
    } else if (m_waitAnswer) {
        m_wait = Wait::Answer;
        m_timeout.setCounter(kAnswerTimeoutMs);
        m_running = true;
    } else {
        EndExchange();
    }
    // Without an answer to wait for, the frame's echo is not awaited either.
    if (!m_waitAnswer) EndExchange();
    return 0;
}

void clsCmcCld3Drv::EndExchange() {
    m_wait = Wait::None;
    m_sentFrame.clear();
    m_running = false;
    m_retryCount = 0;
    m_idle = true;
}

int clsCmcCld3Drv::RetrySend() {
    // Without budget the caller reports the error; otherwise the exchange is ended so RealSend's
    // busy check passes, and the same payload is sent again.
    if (m_retriesLeft < 1) return 1;
    EndExchange();
    if (RealSend(m_sentPayload) != 0) return 1;
    --m_retriesLeft;
    return 0;
}

void clsCmcCld3Drv::setnowError(int16_t e) {
    // Setting 0 only clears the current error; any other code is also kept as the last error and
    // ends the exchange.
    m_nowError = e;
    if (e == 0) return;
    m_lastError = e;
    EndExchange();
}

void clsCmcCld3Drv::Reset() {
    EndExchange();
    ClearRxBuffer();
    m_lastEeAdr = 0;
    m_nowError = 0;
}

void clsCmcCld3Drv::ClearRxBuffer() {
    m_rx.clear();
    m_outsideFrame = true;
}

void clsCmcCld3Drv::task() {
    switch (m_wait) {
        case Wait::None:
            break;
        case Wait::Echo:
            // A missing echo is an error at once, while a missing answer is sent again as long as
            // retries remain.
            if (m_timeout.counter() == 0) setnowError(kErrNoEcho);
            break;
        case Wait::Answer:
            if (m_timeout.counter() == 0 && RetrySend() != 0) setnowError(kErrNoAnswer);
            break;
    }
}

void clsCmcCld3Drv::read(const Bytes& bytes) {
    size_t at = 0;
    // Each scan returns the position it has consumed up to; when an answer ends the exchange,
    // m_wait becomes None and the remaining bytes are dropped.
    while (at < bytes.size()) {
        switch (m_wait) {
            case Wait::None:
                return;
            case Wait::Echo:
                at = scanEcho(bytes, at);
                break;
            case Wait::Answer:
                at = scanAnswer(bytes, at);
                break;
        }
    }
}

void clsCmcCld3Drv::appendRx(const uint8_t* begin, const uint8_t* end) {
    m_rx.insert(m_rx.end(), begin, end);
    // Only the newest kRxBufferMax bytes are kept.
    if (m_rx.size() > kRxBufferMax) m_rx.erase(m_rx.begin(), m_rx.end() - kRxBufferMax);
}

size_t clsCmcCld3Drv::scanEcho(const Bytes& in, size_t from) {
    // Bytes buffered earlier are searched together with the new ones, so an echo split across two
    // reads is still found.
    Bytes seen = m_rx;
    seen.insert(seen.end(), in.begin() + static_cast<long>(from), in.end());
    const auto hit = std::search(seen.begin(), seen.end(), m_sentFrame.begin(), m_sentFrame.end());
    if (hit == seen.end()) {
        // With no echo yet, everything is kept (trimmed to the limit) for the next read, and all
        // the input counts as consumed.
        m_rx.clear();
        appendRx(seen.data(), seen.data() + seen.size());
        return in.size();
    }
    // The echo was not complete before, so what follows it came with these bytes.
    const auto after =
        static_cast<size_t>(seen.end() - (hit + static_cast<long>(m_sentFrame.size())));
    ClearRxBuffer();
    OnEcho();
    // With 10 input bytes read from position 0 and the echo ending at index 6, after is 3, so
    // scanning resumes at index 7 in the answer state.
    return in.size() - std::min(after, in.size() - from);
}

void clsCmcCld3Drv::OnEcho() {
    if (m_waitAnswer) {
        m_wait = Wait::Answer;
        m_timeout.setCounter(kAnswerTimeoutMs);
    } else {
        EndExchange();
    }
}

size_t clsCmcCld3Drv::scanAnswer(const Bytes& in, size_t from) {
    const auto begin = in.begin() + static_cast<long>(from);
    const auto fe = std::find(begin, in.end(), kPreamble);
    const auto fd = std::find(begin, in.end(), kEnd);
    // An FE before any FD starts a frame afresh; with FE FE the second one restarts it again.
    if (fe != in.end() && (fd == in.end() || fe < fd)) {
        // A frame begins after its last FE.
        m_rx.clear();
        m_outsideFrame = false;
        return static_cast<size_t>(fe - in.begin()) + 1;
    }
    if (fd != in.end()) {
        const size_t next = static_cast<size_t>(fd - in.begin()) + 1;
        if (m_outsideFrame) return next;  // a stray end mark: dropped with what precedes it
        // The bytes before FD are added, so a finished frame holds neither the preamble nor the
        // end mark and starts with EF EE.
        appendRx(in.data() + from, in.data() + (fd - in.begin()));
        const Bytes frame = m_rx;
        ClearRxBuffer();
        DispatchAnswer(frame);
        return next;
    }
    // Bytes carrying neither mark are kept only while inside a frame.
    if (!m_outsideFrame) appendRx(in.data() + from, in.data() + in.size());
    return in.size();
}

void clsCmcCld3Drv::DispatchAnswer(const Bytes& frame) {
    // Every frame is recorded here, even one the checks below reject.
    m_lastE8Answer = frame;
    // Too-short frames, or frames not addressed EF then EE, are ignored without setting an error.
    if (frame.size() < 4 || frame[0] != kToComputer || frame[1] != kToRadio) return;
    const uint8_t cmd = frame[2];
    if (m_workMode == kIdentify && cmd == kCmdIdentAnswer)
        AnswerE1(frame);
    else if (m_workMode == kRead && cmd == kCmdData)
        AnswerE4(frame);
    else if (m_workMode == kRead && cmd == kCmdEnd)
        AnswerE5(frame);
    else if (m_workMode == kAdjust && cmd == kCmdAdjust)
        AnswerE8(frame);
}

void clsCmcCld3Drv::AnswerE1(const Bytes& f) {
    const bool shapeOk =
        f.size() >= 61 && decimalNames(f, 3, 4) && f[7] == static_cast<uint8_t>(f.size() - 7);
    const auto last = shapeOk ? Common::AsciiHexToInt({f[57], f[58], f[59], f[60]}) : std::nullopt;
    if (!last) {
        setnowError(kErrIllegalData);
        return;
    }
    m_ansInfo = f;
    // The last address is rounded down to a multiple of 16 and then 16 is added: "05A3" gives 5A0h
    // + 16 = 5B0h.
    m_endAddress = (static_cast<uint32_t>(*last) & ~uint32_t{0x0F}) + 16;
    m_frameCount = 0;
    EndExchange();
}

void clsCmcCld3Drv::AnswerE4(const Bytes& f) {
    // Three header bytes plus pairs of hex digits always make an odd size.
    if (f.size() < 13 || f.size() % 2 == 0) {
        setnowError(kErrIllegalData);
        return;
    }
    Bytes denoted;
    // Decoded, bytes 0 and 1 are the address, byte 2 is the data count, and the data and a
    // checksum follow; all decoded bytes must add up to 0 modulo 256.
    for (size_t i = 3; i + 1 < f.size(); i += 2) {
        const auto b = hexPair(f[i], f[i + 1]);
        if (!b) {
            setnowError(kErrIllegalData);
            return;
        }
        denoted.push_back(*b);
    }
    uint8_t sum = 0;
    for (uint8_t b : denoted) sum = static_cast<uint8_t>(sum + b);
    const size_t n = denoted[2];
    // The 11 bytes are the header (3) plus the digit pairs of the address, count and checksum (8),
    // so a 43-byte frame must carry 16 data bytes.
    if (sum != 0 || n != (f.size() - 11) / 2) {
        setnowError(kErrIllegalData);
        return;
    }
    m_frameCount = static_cast<uint8_t>(m_frameCount + 1);
    // Each good data frame restarts the answer timeout, so a long read does not time out.
    m_timeout.setCounter(kAnswerTimeoutMs);
    const uint32_t address = static_cast<uint32_t>(denoted[0]) << 8 | denoted[1];
    const Bytes data(denoted.begin() + 3, denoted.begin() + 3 + static_cast<long>(n));
    if (!m_myEep || m_myEep->WriteBlock(address, data) != 0) {
        setnowError(kErrDataOverflow);
        return;
    }
    // For example, 16 bytes written at 0100h give 010Fh as the last address.
    m_lastEeAdr = address + static_cast<uint32_t>(n) - 1;
}

void clsCmcCld3Drv::AnswerE5(const Bytes& f) {
    // Bytes 3 to 11 must be the maker's name, and bytes 12 and 13 give, in two hex digits, the
    // number of data frames, which must match the count of accepted E4 frames (modulo 256).
    if (f.size() < 14 || !std::equal(std::begin(kMakerName), std::end(kMakerName), f.begin() + 3)) {
        setnowError(kErrIllegalData);
        return;
    }
    const auto count = hexPair(f[12], f[13]);
    if (!count || *count != m_frameCount) {
        setnowError(kErrCount);
        return;
    }
    EndExchange();
}

void clsCmcCld3Drv::AnswerE8(const Bytes& f) {
    if (f.size() < 8 || !decimalNames(f, 3, 4) || f[7] != m_e8Check) {
        setnowError(kErrIllegalData);
        return;
    }
    // The stored answer drops the EF EE address bytes and the command byte.
    m_lastE8Answer.assign(f.begin() + 3, f.end());
    EndExchange();
}
