#pragma once
// The default memory of a new radio, one per model designation, built in the working area and
// packed into the radio's region through the model's own pack, so the initial files are
// consistent by construction.
//
// The two designations differ in:
//   designation 0, RX-Q58LM     wide-band (25 kHz) channels at high power; first channel
//                               450.100 MHz; comment "RX-Q58LM"
//   designation 1, RX-Q58LM-N   narrow-band (12.5 kHz) channels at low power; first channel
//                               451.0125 MHz; comment "RX-Q58LM-N"; the battery-type setting
//                               selects the high-capacity pack
// Everything else (timers, keys, scan settings, one conventional channel per designation and
// no trunked channels) is the same.
#include "clone/image/cmcEeprom.h"

namespace initialdata {

// An image of the model's size holding the default memory of the designation (0 or 1), packed.
// False when pack failed (never for the defaults).
bool Build(int designation, cmcEeprom& image);

}  // namespace initialdata
