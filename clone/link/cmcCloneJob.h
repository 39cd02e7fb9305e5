#pragma once
// One clone job as the frame driver hands it to its completion handler: what was asked, how it
// ended, what the transceiver said about itself and the memory that travelled.
#include <cstdint>

#include "clone/image/cmcBuff.h"
#include "clone/image/cmcEeprom.h"

struct cmcCloneJob {
    enum Kind : int { kIdentify = 1, kRead = 2, kWrite = 3 };

    // Job results. The clone manager adds 11, 14, 15 and 16 from the model's checks, and the
    // write sequence 18.
    enum Result : int {
        kOk = 0,
        kPortOpen = 2,     // opening the port failed (also a job that ends before anything else)
        kEcho = 4,         // echo mismatch, or time-out while sent bytes awaited their echo
        kNoAnswer = 5,     // time-out: no answer
        kBadFrame = 6,     // malformed or unexpected frame, bad checksum, or FA refusal
        kCount = 7,        // the E5 frame count differs from the frames received
        kMissing = 8,      // required addresses missing after E5 (or no read handler)
        kOutside = 9,      // data address outside the job image or the requested ranges
        kRejected = 10,    // the final answer was not E6 00
        kModel = 11,       // wrong model or bad identification record
        kNewLayout = 14,   // the transceiver's memory layout is newer
        kDataCheck = 15,   // the read data failed the data check
        kNewer = 16,       // the read data is newer than this program accepts
        kWriteError = 17,  // the port accepted fewer bytes than offered
        kWriteRange = 18   // the data to write would reach beyond the transceiver's memory
    };

    int kind = kIdentify;
    int result = kPortOpen;
    uint16_t modelNumber = 0;
    uint16_t modelVariant = 0;
    cmcBuff record;       // the identification record (E1 payload after model and variant)
    cmcEeprom image;      // the job image: the memory read, or the memory to write
    cmcBuff receivedMap;  // bit (a mod 8) of byte a / 8 for each address received
};
