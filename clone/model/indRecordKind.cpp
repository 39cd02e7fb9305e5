/*
 * KindLimit looks up a row per kind, RecordRange widens it for the larger kinds, and IsChannelKind
 * picks out the channel kinds.
 */
#include "clone/model/indRecordKind.h"

namespace {

// Indexed by kind: row 19 gives indices 0 to 19, editable.
constexpr indKindLimit kLimits[kKindCount] = {
    {0, 0, false},  {0, 249, true}, {0, 249, true}, {0, 249, true}, {0, 15, true},
    {0, 9, true},   {0, 9, true},   {0, 9, false},  {0, 8, false},  {1, 8, false},
    {0, 31, false}, {0, 14, false}, {1, 3, false},  {0, 9, false},  {0, 249, false},
    {0, 249, true}, {0, 249, true}, {0, 249, true}, {0, 249, true}, {0, 19, true},
    {0, 249, true}, {0, 19, true},  {0, 250, true}, {0, 9, true},   {0, 126, false},
};

}  // namespace

indKindLimit KindLimit(int kind) {
    if (kind < 0 || kind >= kKindCount) return {0, 0, false};
    return kLimits[kind];
}

indKindLimit RecordRange(int kind) {
    // From kind 14 up, only the editable flag comes from the table.
    if (kind >= 14) return {0, 100000000, KindLimit(kind).editable};
    return KindLimit(kind);
}

bool IsChannelKind(int kind) {
    return (kind >= kKindChannel1 && kind <= kKindChannel3) ||
           (kind >= kKindChannel15 && kind <= kKindChannel18);
}
