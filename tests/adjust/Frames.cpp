/*
 * Builds transceiver frames byte by byte for tests. wire and echoOf add the FE FE lead and the FD
 * end. The e1, e4, e5 and e8 builders make the frame body, which starts with two address bytes and
 * the type byte. Names go out as two bytes, high byte first, while E4 and E5 data go out as
 * two-character hex text from Common::ByteToHex2.
 */
#include "Frames.h"

#include "adjust/link/Common.h"

namespace adjusttest {

namespace {

void appendName(Bytes& f, uint16_t name) {
    f.push_back(static_cast<uint8_t>(name >> 8));
    f.push_back(static_cast<uint8_t>(name & 0xFF));
}

void appendAsciiHex(Bytes& f, uint8_t b) {
    const std::string hex = Common::ByteToHex2(b);
    f.insert(f.end(), hex.begin(), hex.end());
}

}  // namespace

Bytes wire(const Bytes& frame) {
    Bytes w{0xFE, 0xFE};
    w.insert(w.end(), frame.begin(), frame.end());
    w.push_back(0xFD);
    return w;
}

Bytes echoOf(const Bytes& payload) {
    // An echo carries EE EF, the reverse of the EF EE that starts the transceiver's frames.
    Bytes w{0xFE, 0xFE, 0xEE, 0xEF};
    w.insert(w.end(), payload.begin(), payload.end());
    w.push_back(0xFD);
    return w;
}

Bytes e1Frame(const IdentAnswer& a) {
    Bytes f{0xEF, 0xEE, 0xE1};
    appendName(f, a.nameM);
    appendName(f, a.nameS);
    f.push_back(
        static_cast<uint8_t>(a.lengthByte >= 0 ? a.lengthByte : static_cast<int>(a.length) - 7));
    while (f.size() < a.length) f.push_back(0x30);
    if (a.length > 42) f[42] = a.revision;
    if (a.length >= 61) {
        // Up to four lastAddress characters go into indexes 57 to 60, and only when the frame is
        // at least 61 bytes long.
        for (size_t i = 0; i < 4 && i < a.lastAddress.size(); ++i)
            f[57 + i] = static_cast<uint8_t>(a.lastAddress[i]);
    }
    return f;
}

Bytes e4Frame(uint16_t address, const Bytes& data, int checksumDelta) {
    Bytes denoted{static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address & 0xFF),
                  static_cast<uint8_t>(data.size())};
    denoted.insert(denoted.end(), data.begin(), data.end());
    uint8_t sum = 0;
    for (uint8_t b : denoted) sum = static_cast<uint8_t>(sum + b);
    // The check byte makes address, count, data and check sum to 0 modulo 256: for 12 34 01 AA the
    // sum is F1h and the check is 0Fh; checksumDelta moves it off that.
    denoted.push_back(static_cast<uint8_t>(-sum + checksumDelta));
    Bytes f{0xEF, 0xEE, 0xE4};
    for (uint8_t b : denoted) appendAsciiHex(f, b);
    return f;
}

Bytes e5Frame(uint8_t count, const std::string& maker) {
    Bytes f{0xEF, 0xEE, 0xE5};
    f.insert(f.end(), maker.begin(), maker.end());
    // The count follows the maker text as two hex characters.
    appendAsciiHex(f, count);
    return f;
}

Bytes e8Frame(uint8_t command, const Bytes& answer, uint16_t nameM, uint16_t nameS) {
    Bytes f{0xEF, 0xEE, 0xE8};
    appendName(f, nameM);
    appendName(f, nameS);
    f.push_back(command);
    f.insert(f.end(), answer.begin(), answer.end());
    return f;
}

}  // namespace adjusttest
