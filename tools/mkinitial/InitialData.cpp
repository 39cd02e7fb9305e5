#include "tools/mkinitial/InitialData.h"

#include <cstring>

#include "clone/model/indChRecord.h"
#include "clone/model/indDocument.h"
#include "clone/model/indMemMap.h"
#include "clone/model/indNormalize.h"
#include "clone/model/indWorkArea.h"

namespace initialdata {

namespace {

void Text(cmcEeprom& image, int32_t a, const char* text, int width) {
    const int n = static_cast<int>(std::strlen(text));
    for (int i = 0; i < width; ++i) image.SetByte(a + i, i < n ? text[i] : ' ');
}

// Settings that a new radio starts with (image offset, value); 16-bit values high byte first.
struct Setting {
    int32_t at;
    int width;
    uint32_t value;
};

constexpr Setting kSettings[] = {
    {273, 1, 0x04},                   // beep level 4
    {274, 1, 0x30},                   // squelch level
    {275, 1, 0x10},                   // AF minimum level
    {276, 1, 2},                      // microphone gain
    {328, 1, 255},                    // no channel held
    {357, 1, 50},                     // scan stop timer 5 s
    {432, 1, 10},                     // power-save timers
    {433, 1, 2},    {759, 1, 5},      // backlight time 5 s
    {764, 2, 0},                      // conventional turn-off code
    {776, 1, 60},                     // dispatch TX time-out
    {777, 1, 180},                    // phone TX time-out
    {778, 2, 10},                     // TOT pre-alert
    {780, 2, 10},                     // TOT reset time
    {788, 2, 3000},                   // group revert
    {790, 1, 20},                     // resume delay 2 s
    {792, 2, 500},                    // LTR scan delay
    {794, 2, 500},                    // Passport scan delay
    {796, 2, 500},                    // CD scan delay
    {798, 2, 500},                    // CTCSS scan delay
    {800, 2, 500},                    // DTCS scan delay
    {820, 1, 1},                      // hand-off melody
    {821, 1, 3},                      // hand-off retries
    {822, 2, 250},                    // hand-off acknowledge wait
    {824, 2, 1000},                   // fade time
    {826, 1, 10},                     // reacquire time 100 ms
    {827, 1, 2},                      // lost-carrier roam start
    {828, 1, 2},                      // selected-system roam delay
    {829, 1, 10},                     // selective call time
    {830, 2, 2000},                   // roaming wait
    {832, 1, 0},                      // the first channel is the first special channel
    {833, 1, 255},  {0x033D, 1, 20},  // level kept in 10..30
    {906, 2, 2000},                   // message hold time
    {908, 2, 10},                     // odometer write interval
    {910, 1, 255},  {911, 1, 255},   {914, 2, 1000},  // scan interval
};

void Settings(cmcEeprom& image, int designation) {
    image.SetByte(0, 0x27);
    image.SetByte(1, 0x21);
    image.SetByte(2, 0x01);
    Text(image, 0x0100, "VEXA Inc", 8);
    image.SetByte(0x0108, indDocument::kMapRev);
    image.SetByte(0x010A, 0x27);
    image.SetByte(0x010B, 0x25);
    image.SetByte(0x01B8, 1);  // data generation
    Text(image, 0x01C0, designation == 0 ? "RX-Q58LM" : "RX-Q58LM-N", 16);
    Text(image, 0x01D0, "", 16);
    for (const Setting& s : kSettings) {
        if (s.width == 2)
            wa::Put16(image, s.at, static_cast<uint16_t>(s.value));
        else
            image.SetByte(s.at, static_cast<uint8_t>(s.value));
    }
    if (designation == 1) image.SetByte(340, image.GetByte(340) | 0x04);  // battery type
    // Key codes of the programmable keys A to F in the key table (6 bytes per key from 834).
    // Documents take these bytes from the initial file on every open and save, and a change
    // of a key's function writes the same code, so they must be here.
    for (int k = 0; k < 6; ++k) image.SetByte(870 + 6 * k, static_cast<uint8_t>(74 + k));
    // Texts the program keeps blank-filled.
    for (int32_t a : {0x025A, 0x0292, 0x029A, 0x02A2, 0x02AA}) Text(image, a, "", 8);
    std::memset(image.Data() + 0x0262, ' ', 40);
}

void FirstChannel(cmcEeprom& image, int designation) {
    const int index = wa::AddChannel(image, 2);
    indChRecord r;
    r.Load(image, kKindChannel1, index, {2, 2, index});
    r.SetText(indField::Name, "CH 1");
    const uint32_t f = designation == 0 ? 450100000u : 451012500u;
    r.Set(indField::FreqR, f);
    r.Set(indField::FreqT, f);
    r.Set(indField::Nar, designation == 0 ? 0 : 1);
    r.Set(indField::RfPo, designation == 0 ? 0 : 1);
    r.Set(indField::ScnEna, 1);
    r.Store(image);
}

}  // namespace

bool Build(int designation, cmcEeprom& image) {
    image.SetSize(indDocument::kImageSize);
    Settings(image, designation);
    FirstChannel(image, designation);
    // Normalised against itself, so that opening the initial file changes nothing.
    cmcEeprom self;
    self.Assign(image);
    return normalize::Normalize(image, self, true);
}

}  // namespace initialdata
