#pragma once
// The record kind the cell handler loads for a cell: the category's kind from the name list,
// refined at run time for channel cells (kind 3) by the channel-list state and the sheet that
// shows the cell.
//
// The numbers are those of indRecordKind (clone/model/indRecordKind.h), where the kind limits
// live. Kinds: 0 none; 1 to 3 and 15 to 18 channels of a system; 4 user-defined character; 5 and 6
// signalling encoder and decoder entries; 7 to 13 tone and code tables; 14 bank entry; 19
// repeater, 20 talk group and 24 black-list entry of a channel; 21 seed frequency; 22
// channel-list entry; 23 station text.
#include <cstdint>

class cmcEvMan;

// Questions of the cell model to the windows (answers through cmcEvMan::Answer).
enum cmcEvQuestion : uint8_t {
    // The number of the list that the main window shows (the answer's object).
    kEvAskListNumber = 31,
    // The current sheet's name: its first letter as the answer's object (0 without a sheet).
    kEvAskSheetLetter = 40,
};

// The channel-list state: 0 while the main window shows its sheets, 1 while it shows a bank's
// channel list, 2 and 3 while a set window of a channel (talk groups or black list; repeaters)
// is open. The document sets it; the cell model reads it.
struct cmcChannelListState {
    int mode = 0;
    bool repeaterWindow = false;   // mode 3: the set window shows repeaters
    bool blackListWindow = false;  // modes 2 and 3: the set window shows the black list
};

cmcChannelListState& ChannelListState();

// The record kind for a cell of the category. A category outside 0 to 20 ends the program
// ("Unknown Cell Category. (<n>)"). For kind 3, mode 1 gives 14 plus the list number that the
// main window answers; mode 2 gives 24 (black list) or 20 (talk groups); mode 3 gives 19
// (repeaters) or, like mode 2, 24 or 20; in mode 0 the sheet's first letter decides: "P" 15,
// "L" 16, "C" 17, "T" 18, any other keeps 3. Without an event manager nobody answers.
int cmcRecordKind(int32_t category, const cmcChannelListState& state, cmcEvMan* events);

// The answers the kind depends on, asked through the event manager (0 when nobody answers).
int32_t AskListNumber(cmcEvMan* events);
char AskSheetLetter(cmcEvMan* events);
