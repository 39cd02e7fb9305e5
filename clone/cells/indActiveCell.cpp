#include "clone/cells/indActiveCell.h"

#include "clone/cells/cmcCellCapsule.h"
#include "clone/cells/cmcCellObj.h"

namespace {
indCellHost* g_host = nullptr;
}

void indActiveCell::SetHost(indCellHost* host) {
    g_host = host;
}
indCellHost* indActiveCell::Host() {
    return g_host;
}

uint8_t indActiveCell::Serve(cmcCellCapsule& capsule, bool notify) {
    capsule.displayText.clear();
    if (notify) capsule.NotifyChange(1);
    return kResultNone;
}

uint8_t indActiveCell::Activate(cmcCellObj& cell, int32_t keyCode) {
    cmcCellCapsule capsule;
    capsule.cell = &cell;
    capsule.keyCode = keyCode;
    return Serve(capsule, false);
}

indActiveCell::Marks indActiveCell::MarkQuery(int32_t, int32_t, int32_t) {
    return {};
}

uint32_t indActiveCell::RemoveEntry(int, int, int) {
    return 0x20;
}
uint32_t indActiveCell::InsertEntry(int, int, int) {
    return 0x20;
}
