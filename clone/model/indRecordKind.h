#pragma once
// The kinds of entry a cell can refer to, and the index limits of each kind.
//
// A working record (indChRecord) is loaded for one kind and index. Kinds 1 to 3 and 15 to 18
// are channels of the current system, 22 a channel-list position with the channel it names;
// the others are the small tables that hang off the channels or stand beside them.
#include <cstdint>

enum indRecordKind : int {
    kKindNone = 0,
    kKindChannel1 = 1,
    kKindChannel2 = 2,
    kKindChannel3 = 3,
    kKindUserChar = 4,    // user-defined display character, 16-bit segment pattern
    kKindEncoder = 5,     // signalling encoder entry
    kKindDecoder = 6,     // signalling decoder entry
    kKindChannel15 = 15,  // 15 to 18: further channel sheets of the current system
    kKindChannel16 = 16,
    kKindChannel17 = 17,
    kKindChannel18 = 18,
    kKindRepeater = 19,   // repeater of the current channel
    kKindTalkGroup = 20,  // talk group of the current channel
    kKindSeed = 21,       // seed frequency
    kKindListEntry = 22,  // channel-list position and the channel it names
    kKindStation = 23,    // station text
    kKindBlackList = 24,  // one bit of the current channel's black list
    kKindCount = 25,
};

// One row of the table of kind limits.
struct indKindLimit {
    int first;      // first valid index
    int last;       // last valid index
    bool editable;  // entries may be cleared, deleted and inserted
};

// The limits of a kind 0 to 24; other kinds get {0, 0, false}.
indKindLimit KindLimit(int kind);
// The range a working record checks its own index against: the table for kinds below 14,
// 0 to 100000000 for the others.
indKindLimit RecordRange(int kind);
// Whether the kind is a channel of the current system (1 to 3, 15 to 18).
bool IsChannelKind(int kind);
