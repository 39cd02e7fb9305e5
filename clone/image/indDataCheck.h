#pragma once
// The model's checks on memory that arrives from outside (a clone file or a clone read), over
// the transceiver's region of the image (0x0000 to 0x7FDF):
//
//   0x0000-0x0002  27 21 01            fixed head
//   0x0100-0x0107  "VEXA Inc"          maker text              (strict form only)
//   0x0108         map revision 0..3
//   0x010A-0x010B  27 25               model number            (strict form only)
//   0x01B8         data generation     (newer-data test)
//   0x0422-0x0423  U, big-endian       end pointer; the 8 bytes at U + 504 repeat "VEXA Inc"
//                                                              (strict form only)
//
// A clone write ends at 128 x ((U + 0x220) div 128) + 0x5F, which must stay inside the
// transceiver's memory: U at most 0x7DDF.
//
// The relaxed form guards clone files; a clone read must pass the strict form.
#include <cstdint>
#include <string>

class cmcEeprom;

class indDataCheck {
  public:
    static constexpr int32_t kMapRev = 0x0108;
    static constexpr int32_t kGeneration = 0x01B8;
    static constexpr int32_t kEndPointer = 0x0422;
    static constexpr int32_t kLastAddress = 0x7FDF;  // the transceiver's memory ends here
    static constexpr int kMaxMapRev = 3;

    // True when the image fails the data check ("bad").
    static bool Bad(const cmcEeprom& image, bool strict);
    // True when the image holds data newer than this program accepts: the overlay text
    // GI_Sys_LockoutNewerData, read as a decimal number, is not 0 and the data generation is
    // above 1.
    static bool Newer(const cmcEeprom& image);
    // The same test with the lock-out setting given.
    static bool Newer(const cmcEeprom& image, bool lockout);
    // The lock-out setting from the overlay (a text that reads as no number counts as 0).
    static bool LockoutNewerData();

    // The 16-bit end pointer U at 0x0422-0x0423.
    static uint16_t EndPointer(const cmcEeprom& image);
    // The last address a clone write of the image covers.
    static int32_t WriteEnd(const cmcEeprom& image);
    // Whether a clone write of the image stays inside the transceiver's memory.
    static bool WriteFits(const cmcEeprom& image) { return WriteEnd(image) <= kLastAddress; }
};
