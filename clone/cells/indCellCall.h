#pragma once
// The state of one call of the cell handler, shared by its parts: the frame and the non-data keys
// (indActiveCell.cpp), the data keys (indDataKeys.cpp) and the channel operations
// (indChannelOps.cpp). Internal to the cell model.
#include <cstdint>
#include <string>
#include <string_view>

#include "clone/cells/indActiveCell.h"
#include "clone/model/indChRecord.h"

class cmcCellCapsule;
class cmcEeprom;
class cmcEvMan;

// Change bits of a call.
constexpr uint32_t kChangeSame = 0x01;
constexpr uint32_t kChangeKey = 0x04;
constexpr uint32_t kChangeRow = 0x08;
constexpr uint32_t kChangeAll = 0x20;

// Colours the handler draws with.
constexpr uint32_t kSilver = 0xC0C0C0;
constexpr uint32_t kStatusText = 0x80000008;  // window text
constexpr uint32_t kStatusBack = 0x8000000F;  // button face

// Image bytes of the special channels: first and second special channel (channel-list
// positions), the two held positions, and the position held while 338 bit 5 is set.
constexpr int32_t kSpecialFirst = 832;
constexpr int32_t kSpecialSecond = 833;
constexpr int32_t kHeld910 = 910;
constexpr int32_t kHeld911 = 911;
constexpr int32_t kHeld328 = 328;
constexpr int32_t kHeld328Flag = 338;  // bit 5

struct indCall {
    cmcCellCapsule& cap;
    indCellHost* host = nullptr;
    cmcEeprom* image = nullptr;  // the document's working image (none without a host)
    cmcEvMan* events = nullptr;
    indChRecord rec;
    indRecordContext context;
    int kind = 0;
    bool loaded = false;
    int32_t category = 0;
    int32_t key = 0;
    int32_t argument = 0;
    indListDescriptor list;
    bool newRow = false;
    uint32_t changeBits = kChangeSame;
    uint8_t result = 0;

    explicit indCall(cmcCellCapsule& c) : cap(c) {}

    // Loads the record of the call's kind for an index (the argument unless given).
    void Load(int index);
    // Stores the working record when it changed; adds the row change bit.
    void StoreRecord();
};

// The current system (0 Passport, 1 LTR, 2 conventional, 3 SmarTrunk) of the channel kinds.
int CurrentSystem(cmcEvMan* events);
// The list descriptor of a list number (counts from the image).
indListDescriptor Descriptor(const cmcEeprom& image, int32_t list);

// The overflow message box (GI_AppMess_ChErr_Overflow) and the other boxes the handler shows.
void ShowOverflow();
void ShowError(std::string_view key);
bool AskOkCancel(std::string_view key);
// A status text through event 4.
void ShowStatus(cmcEvMan* events, std::string_view key);

// The memory check before a new entry is made for a cell of the category.
bool MemoryCheck(const cmcEeprom& image, int32_t category, int system);

// A talk-around channel as shown: the channel-list position + 1 and the channel's name.
std::string TalkAroundText(const cmcEeprom& image, int position);

// Data keys: true when the key is one of them (the call's result and change bits are set).
bool ServeDataKey(indCall& call);

// Channel operations (commands 69 to 75); returns the number of channel-list entries added.
int ChannelOperation(indCall& call, int first, int last);
// Clears an entry from the blank state with the defaults of its kind.
void ClearEntry(cmcEeprom& image, int kind, int index, const indRecordContext& context);
// Kinds whose entries are rows of a list with a new row after the last.
bool IsListKind(int kind);
// The list number whose count holds the entries of a kind (-1 when none).
int ListOfKind(int kind, int system);
