#pragma once
// The checks behind the check cells of "GI_WarningCheckList" that look at what the user set up
// rather than at whether an entry is complete: the tone and code settings the transceiver
// sends and listens for, the signalling code tables, the key assignments and the special
// positions of the channel list. Each finding is an error (a write would give a transceiver
// that does something undefined: the handler refuses the write while one stands) or a warning
// (the setting works but is most likely not what was meant).
//
// The check cell's key picks the group and its argument the table:
//   CL_Check_User_Tone_Encode [2] [3]  tone squelch of the conventional / SmarTrunk channels
//   CL_Check_User_Tone_Encode [5]      DTMF encoder entries
//   CL_Check_User_Tone_Encode [6]      DTMF decoder entries
//   CL_Check_Program_Key               key assignments and the rotary selector
//   CL_Check_Mch_Opration              names and special positions of the channel list
#include <cstdint>
#include <string>
#include <vector>

class cmcEeprom;

struct indCheckFinding {
    bool error = false;
    std::string what;  // one line: which entry, and what is wrong with it
};

namespace indDataChecks {

enum Severity : int { kPass = 0, kWarning = 1, kError = 2 };

// Arguments of CL_Check_User_Tone_Encode besides the systems 2 and 3.
constexpr int32_t kEncoderTable = 5;
constexpr int32_t kDecoderTable = 6;

// Function numbers of the key assignment list (GI_Sheet_Sel_Keys_Ltr) that depend on data.
enum KeyFunction : int {
    kKeyNone = 0,
    kKeyScan = 2,
    kKeyCall = 9,
    kKeyEmergency = 10,
    kKeySystemUp = 17,
    kKeySystemDown = 18,
    kKeyGroupUp = 19,
    kKeyGroupDown = 20,
    kKeyHomeChannel = 21,
    kKeyToneSquelch = 22,
    kKeySignallingCode = 23,
    kKeyManDown = 24,
};

// The findings of the check cell (key, argument) over the working image; empty for keys
// without checks of their own and for an image without the working area.
std::vector<indCheckFinding> Run(int32_t key, int32_t argument, const cmcEeprom& image);
// The worst severity among the findings.
Severity Worst(const std::vector<indCheckFinding>& findings);

// The groups one by one.
std::vector<indCheckFinding> ChannelTones(const cmcEeprom& image, int system);
std::vector<indCheckFinding> EncoderCodes(const cmcEeprom& image);
std::vector<indCheckFinding> DecoderCodes(const cmcEeprom& image);
std::vector<indCheckFinding> KeyAssignments(const cmcEeprom& image);
std::vector<indCheckFinding> ChannelList(const cmcEeprom& image);

}  // namespace indDataChecks
