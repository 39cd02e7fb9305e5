#pragma once
// The radio's side of the cloning cable, without any input or output: it hears bytes at its
// own line speed and answers with emissions (frames and go-ahead bytes) that the line then
// carries to the computer.
//
// Link commands (E8 with sub-command 01, 99 or 55 and two ASCII parameter characters):
//   01 "27" sets 9600 baud, 01 "09" sets 38400 baud (each heard only at the current speed);
//   99 "0d" adds clone password digit d (the last six count);
//   55 "00" selects reading, 55 "01" writing (reading is the default).
// Identification: E0 with this model gives E1 (model, variant, identification record).
// Read: E2 with this model, in read mode and with the password given when one is set, sends the
// memory from 0x0000 to the read end as 16-byte E4 records, then E5 "Vexa Inc." and the record
// count modulo 256.
// Write: E3 in write mode gives FB; E4 records are checked and kept; FB follows each record that
// reaches a block boundary (address mod 128 = 96) after the memory-write delay; E5 with the
// right count gives E6 00 and the memory takes the records as a whole; anything wrong gives E6 01.
// A finished transfer (E5 sent, or E6 sent) returns the radio to 9600 baud and read mode.
// Adjust commands: E8 with this model, a command code and its value as two ASCII hexadecimal
// digits (AdjustModel); command 03 is answered with E8, the names, 03 and the reading.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/radiosim/AdjustModel.h"
#include "tools/radiosim/FrameAssembler.h"
#include "tools/radiosim/SimConfig.h"

namespace radiosim {

struct Emission {
    std::vector<uint8_t> bytes;
    int baud = 9600;       // the radio's speed when it sent them
    uint32_t delayMs = 0;  // how long after the triggering byte they start
    bool frame = true;     // false for a go-ahead byte (FB or FA)
};

class RadioCore {
  public:
    RadioCore(SimConfig config, Memory memory);

    // A byte heard at the radio's own speed.
    void hear(uint8_t byte);
    // A byte sent at another speed: noise that breaks any frame being received.
    void noise();
    // What the radio has sent since the last call, in order.
    std::vector<Emission> takeEmissions();

    int baud() const { return m_baud; }
    const Memory& memory() const { return m_memory; }
    FaultPlan& faults() { return m_config.faults; }
    const AdjustModel& adjust() const { return m_adjust; }
    bool writeInProgress() const { return m_write.active; }

  private:
    struct WriteSession {
        bool active = false;
        bool bad = false;
        uint32_t records = 0;
        Memory pending;
    };

    void onFrame(const std::vector<uint8_t>& frame);
    bool modelMatches(const std::vector<uint8_t>& frame) const;
    void identify();
    void sendMemory();
    void startWrite();
    void writeRecord(const std::vector<uint8_t>& frame);
    void endWrite(const std::vector<uint8_t>& frame);
    void linkCommand(uint8_t sub, uint8_t p1, uint8_t p2);
    void adjustCommand(const std::vector<uint8_t>& frame);
    void endTransfer();

    // Whether an answer goes out at all, and with which delay (no-answer and slow faults).
    bool answerGate(uint32_t& delayMs);
    void emitFrame(uint8_t command, const std::vector<uint8_t>& payload, uint32_t delayMs);
    void emitGoAhead(uint32_t delayMs);

    SimConfig m_config;
    Memory m_memory;
    AdjustModel m_adjust;
    FrameAssembler m_assembler;
    int m_baud = 9600;
    bool m_writeMode = false;
    std::string m_passwordDigits;
    WriteSession m_write;
    std::vector<Emission> m_emissions;
};

}  // namespace radiosim
