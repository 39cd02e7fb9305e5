#pragma once
// The one message of the adjust link for a failed operation, chosen in this order: the port
// could not be opened, the receive buffer overflowed, the driver's last error, the sequence's
// error. Lines are joined with CR LF. A port that could not be opened also gets the system's
// reason, on a line of its own after the check list.
#include <cstdint>
#include <string>

struct CloneErrState {
    bool cannotOpen = false;
    bool overflow = false;
    int16_t portNo = 1;     // the port that could not be opened
    int16_t lastError = 0;  // the frame driver's last error
    int16_t seqError = 0;   // the sequence's error
    // Why the port could not be opened (busy, permission, no device); shown after the message.
    std::string openReason;
};

std::string CloneErrText(const CloneErrState& state);
