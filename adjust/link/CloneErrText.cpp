/*
 * Produces the error text for a CloneErrState. The helpers join lines with CR LF and add the
 * shared check list. driverText maps driver codes 1 to 7, sequenceText maps sequence codes 0, 2
 * and 3, and any other code gets a generic "Cannot Clone." text.
 */
#include "adjust/link/CloneErrText.h"

#include <initializer_list>

namespace {

// No separator comes after the last line, and an empty string makes a blank line: {"a", "", "b"}
// gives "a", CR LF, CR LF, "b".
std::string joinLines(std::initializer_list<const char*> lines) {
    std::string out;
    bool first = true;
    for (const char* l : lines) {
        if (!first) out += "\r\n";
        out += l;
        first = false;
    }
    return out;
}

// "Cannot access COM 1." and the like: the number with the blank that stands for its sign.
std::string portLine(int16_t port) {
    // Port 1 gives "Cannot access COM 1.", while port -1 gives "Cannot access COM-1.".
    return "Cannot access COM" + std::string(port < 0 ? "" : " ") + std::to_string(port) + ".";
}

std::string withCheckList(const std::string& first) {
    // The leading empty entry puts a blank line between the first line and "Check the following:".
    return first + "\r\n" +
           joinLines({"", "Check the following:", "- The COM port settings.",
                      "- Cloning cable connections.", "- Transceiver power is ON."});
}

std::string driverText(int16_t lastError) {
    switch (lastError) {
        case 1:
            return withCheckList("Cannot access COM port");
        case 2:
            return withCheckList("No answer from transceiver.");
        case 3:
            return withCheckList("Illegal data.");
        case 4:
            return withCheckList("Data counter error.");
        case 5:
            return withCheckList("Data overflow.");
        case 6:
        // Codes 6 and 7 share one text, which does not ask the user to check the port settings.
        case 7:
            return joinLines({"Cannot write cloning data.", "", "Check the following:",
                              "- Cloning cable connections.", "- Transceiver power is ON."});
        default:
            // Unlike the other texts, this default adds a blank line after "Check the following:".
            return joinLines({"Cannot Clone.", "", "Check the following:", "",
                              "- The COM port settings.", "- Cloning cable connections.",
                              "- Transceiver power is ON."});
    }
}

std::string sequenceText(int16_t seqError) {
    switch (seqError) {
        // Code 1 and any unlisted code fall to the default.
        case 0:
            return joinLines({"Communication failed.", "", "Check the following:",
                              "- Cloning cable connections.", "- Transceiver power is ON."});
        case 2:
            return joinLines({"Version number does not match", "for this transceiver."});
        case 3:
            return joinLines({"Connected transceiver is not compatible model.", "",
                              "Check the following:",
                              "- Appropriate cloning software for the transceiver is being used.",
                              "- The revision number of the transceiver."});
        default:
            return withCheckList("Cannot Clone.");
    }
}

}  // namespace

std::string CloneErrText(const CloneErrState& s) {
    if (s.cannotOpen) {
        const std::string text = withCheckList(portLine(s.portNo));
        // The system's reason follows after a blank line, and only when there is one.
        return s.openReason.empty() ? text : text + "\r\n\r\n" + s.openReason;
    }
    if (s.overflow) return withCheckList("COM buffer overflow.");
    // A last error of 0 means the driver reported nothing, so the sequence's error decides the
    // text.
    if (s.lastError != 0) return driverText(s.lastError);
    return sequenceText(s.seqError);
}
