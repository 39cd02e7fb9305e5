/*
 * Answers each request a sheet cell makes for its text, check state or enabled state, and carries
 * out the menu, popup and help commands those cells raise. Serve is the single entry point. It
 * builds an indCall from the capsule, the host's working image and the event manager, then works
 * out the record kind, the shown list and whether the row is new, and loads the record. It then
 * runs popup commands, the category first-entry rules, the non-data keys and finally ServeDataKey,
 * and Finish sets the change bits. The host pointer set by SetHost is shared by every call, and
 * Activate and MarkQuery re-enter Serve with temporary capsules that send no change notification.
 */
#include "clone/cells/indActiveCell.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "clone/cells/cmcCellCapsule.h"
#include "clone/cells/cmcCellObj.h"
#include "clone/cells/cmcClipCh.h"
#include "clone/cells/cmcCodec.h"
#include "clone/cells/cmcEvMan.h"
#include "clone/cells/cmcFCache.h"
#include "clone/cells/cmcRecordKind.h"
#include "clone/cells/indCellCall.h"
#include "clone/cells/indDataChecks.h"
#include "clone/image/cmcEeprom.h"
#include "clone/model/indDocument.h"
#include "clone/model/indWorkArea.h"
#include "clone/text/cmcGTex.h"
#include "platform/Messages.h"

namespace {

using Cap = cmcCellCapsule;

// Shared by every Serve call and set only through SetHost; while it is null there is no image,
// command, setting or help, because Serve takes the image from the host.
indCellHost* g_host = nullptr;

template <typename... Args>
void Format(Cap& cap, const char* format, Args... args) {
    // snprintf returns the length the full text would need, which can be larger than the buffer or
    // negative on error, so the count is clamped to the 95 characters actually held in buf. A
    // 120-character result keeps its first 95 characters, and an error gives empty text.
    char buf[96];
    const int n = std::snprintf(buf, sizeof buf, format, args...);
    cap.displayText.assign(buf, static_cast<size_t>(std::clamp(n, 0, int(sizeof buf) - 1)));
}

bool Activated(const Cap& cap) {
    // Only Enter counts as activation. Serve turns kKeyEnterAlt and the popup Edit command into
    // Enter before any handler runs.
    return cap.Key() == Cap::kKeyEnter;
}

// Sets or clears the checked bit; a null cell is ignored.
void Check(cmcCellObj* cell, bool on) {
    if (cell)
        cell->state =
            on ? (cell->state | cmcCellObj::kChecked) : (cell->state & ~cmcCellObj::kChecked);
}

// Sets or clears the disabled bit; a null cell is ignored, and passing false re-enables an entry
// disabled on an earlier call.
void Disable(cmcCellObj* cell, bool on) {
    if (cell)
        cell->state =
            on ? (cell->state | cmcCellObj::kDisabled) : (cell->state & ~cmcCellObj::kDisabled);
}

// ---- the list kinds and their popup-menu states ----------------------------------------------

// The limits of a kind as the channel operations use them: for the channel systems the room
// left in the radio is shared, so the last index moves with the channels of the other systems.
indKindLimit OperationLimits(const indCall& call) {
    // Only kinds 15 to 18 with an image are narrowed; every other kind keeps its fixed limits.
    indKindLimit l = KindLimit(call.kind);
    if (call.kind >= 15 && call.kind <= 18 && call.image) {
        int total = 0;
        for (int list = 1; list <= 4; ++list) total += wa::ListCount(*call.image, list);
        // The radio holds 249 channels of all systems together: indices up to 248 when this
        // system holds them all.
        l.last = wa::kChannelLimit - 1 + call.list.count - total;
        // The lower clamp at first - 1 gives an empty range when no room is left, which disables
        // carrying. Example: this list holds 100, all four hold 150, so last = 248 + 100 - 150 =
        // 198, assuming the 249-channel limit the comment states.
        l.last = std::clamp(l.last, l.first - 1, KindLimit(call.kind).last);
    }
    return l;
}

// Decides whether a popup entry is enabled, using the row index in call.argument. CarryUp is
// disabled at the first index because nothing lies above it, and CarryDown at the last index.
// Insert and unknown entries fall to the default branch and are always re-enabled.
void PopupEntryState(indCall& call) {
    cmcCellObj* cell = call.cap.cell;
    if (!cell) return;
    const indKindLimit l = OperationLimits(call);
    const bool listNewRow = IsListKind(call.kind) && call.newRow;
    const int a = call.argument;
    bool disabled = false;
    switch (call.key) {
        case CL_PMenu_Copy:
        case CL_PMenu_Clear:
        case CL_PMenu_Delete:
            disabled = listNewRow;
            break;
        case CL_PMenu_Paste:
            disabled = !cmcClipCh::Instance().CanTake(call.kind);
            break;
        case CL_PMenu_CarryUp:
            disabled = a <= l.first || a > l.last || listNewRow;
            break;
        case CL_PMenu_CarryDown:
            disabled = a < l.first || a >= l.last || listNewRow;
            break;
        default:
            break;
    }
    Disable(cell, disabled);
    // The menu shows the entry's own caption; only its state changes here.
    call.cap.displayText = cell->displayText;
}

// ---- help -----------------------------------------------------------------------------------

// Splits a table line at its first tab.
bool SplitTab(const std::string& line, std::string* first, std::string* second) {
    // Lines without a tab return false, and ReadTable skips them.
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) return false;
    *first = line.substr(0, tab);
    *second = line.substr(tab + 1);
    // Only the second part loses trailing CR and space characters; the first part is kept as it
    // is.
    while (!second->empty() && (second->back() == '\r' || second->back() == ' '))
        second->pop_back();
    return true;
}

// Walks a help table until its closing "#" line; visit returns false to stop.
template <typename Visit>
void ReadTable(const char* key, Visit visit) {
    // A missing table calls visit zero times.
    cmcHelpGTex& help = HelpGTex();
    if (!help.HasKey(key)) return;
    // At most 4096 lines are read. Empty lines do not end the walk, so a table without a "#" line
    // is read for all 4096.
    for (int line = 0; line < 4096; ++line) {
        const std::string text = help.GetText(key, line);
        if (!text.empty() && text[0] == '#') return;
        std::string a, b;
        if (SplitTab(text, &a, &b) && !visit(a, b)) return;
    }
}

// The range depends on the order of the key enumeration: every key between these two counts as a
// key assignment.
bool IsKeyAssignment(int32_t key) {
    return key >= CL_KDisp_Key_Conv_LeftUp && key <= CL_KDisp_Key_SmTr_Opf2;
}

}  // namespace

// The address of the two bytes that hold a key assignment (-1 for keys without one).
int32_t KeyAssignmentAddress(int32_t key);

namespace {

// Resolves a help context in three lookups. The cell key, or for key assignments the function name
// read from the image, gives a topic name. The topic name gives a topic id through the first match
// in GI_AppItem_Topic_ID. The topic id gives the context, and atoi turns it into a number, so 0
// comes back when nothing matches and context stays " ".
int32_t HelpContext(indCall& call) {
    std::string topic = " ";
    std::string context = " ";
    const int32_t key = call.key;
    if (!IsKeyAssignment(key)) {
        ReadTable("GI_AppItem_Cell", [&](const std::string& a, const std::string& b) {
            if (std::atoi(a.c_str()) != key) return true;
            topic = b;
            return false;
        });
    } else {
        const int32_t at = KeyAssignmentAddress(key);
        int32_t function = 0;
        // A key with no address (-1) or no image leaves function 0, which is then looked up by
        // name like any other code.
        if (at >= 0 && call.image) function = wa::Get16(*call.image, at);
        const std::string name =
            cmcFCache::Instance().Text("GI_Sheet_Sel_Keys_Ltr", Flex0, function);
        ReadTable("GI_AppItem_Key_Assign_Topic_ID",
                  [&](const std::string& a, const std::string& b) {
                      if (a != name) return true;
                      topic = b;
                      return false;
                  });
    }
    ReadTable("GI_AppItem_Topic_ID", [&](const std::string& a, const std::string& b) {
        if (a != topic) return true;
        topic = b;
        return false;
    });
    ReadTable("GI_AppItem_Context_ID", [&](const std::string& a, const std::string& b) {
        // The visitor never stops the walk, so the last matching line wins, unlike the first-match
        // lookups above.
        if (a == topic) context = b;
        return true;
    });
    return std::atoi(context.c_str());
}

// The context is worked out even without a host. A missing help-file key gives the bare executable
// folder followed by "/".
void ShowHelp(indCall& call) {
    const int32_t context = HelpContext(call);
    if (!call.host) return;
    const std::string name =
        GTex().HasKey("GI_Sys_MyHelpFile") ? GTex().GetText("GI_Sys_MyHelpFile") : std::string();
    const std::string file = platform::executableFolder() + "/" + name;
    call.host->ShowHelp(file, context);
}

// ---- category rules -------------------------------------------------------------------------

void Redirect(indCall& call, int32_t target) {
    // The key code is copied so the target cell receives the same keystroke that was typed here.
    call.cap.redirect.key = target;
    call.cap.redirect.keyCode = call.cap.keyCode;
}

// Character codes 1 to 127 count as typing, except Enter and Backspace, which never start an entry
// in another cell.
bool Typed(const Cap& cap) {
    return cap.keyCode >= 1 && cap.keyCode <= 127 && cap.keyCode != Cap::kKeyEnter &&
           cap.keyCode != Cap::kKeyBackspace;
}

// Applies the first-entry redirects; true when the cell's own handling is skipped.
bool CategoryRules(indCall& call) {
    const bool typed = Typed(call.cap);
    // empty means an existing row whose record loaded but has no identity; noValue means a loaded
    // record without a value. Both are false when nothing loaded.
    const bool empty = !call.newRow && call.loaded && !call.rec.Identity();
    const bool noValue = call.loaded && !call.rec.Value();
    const int32_t key = call.key;
    // Typed keys are always redirected to target. Cells listed in own still get their own handling
    // (false); every other cell is blanked and skipped (true).
    auto skip = [&](int32_t target, std::initializer_list<int32_t> own) {
        if (typed) Redirect(call, target);
        for (int32_t k : own)
            if (k == key) return false;
        call.cap.displayText.clear();
        return true;
    };
    switch (call.category) {
        case CT_Mch:
            // On the new row only the text and number cells are served; typing anywhere else moves
            // to the text cell.
            if (call.newRow) {
                if (key == CL_Mch_Text || key == CL_Mch_No) return false;
                return skip(CL_Mch_Text, {});
            }
            // With no value, typing in FreqBH moves to FreqH and the cell is skipped, while a
            // plain redraw falls through to normal serving. FreqT does the same towards FreqR.
            if (noValue && key == CL_Mch_FreqBH) {
                if (typed) Redirect(call, CL_Mch_FreqH);
                return typed;
            }
            if (noValue && key == CL_Mch_FreqT) {
                if (typed) Redirect(call, CL_Mch_FreqR);
                return typed;
            }
            if (empty && key != CL_Mch_Text && key != CL_Mch_No) {
                return skip(CL_Mch_Text, {CL_Mch_TlkGrp, CL_Mch_LTR_TlkGrp, CL_Mch_Rpt, CL_Mch_Atr,
                                          CL_Mch_FreqH, CL_Mch_FreqR});
            }
            return false;
        case CT_DTMF_Enc:
            if ((empty || call.newRow) && key != CL_DtmfEn_Text && key != CL_DtmfEn_ChNo)
                return skip(CL_DtmfEn_Text, {});
            return false;
        case CT_DTMF_Dec:
            if ((empty || call.newRow) && key != CL_DtmfDe_Text && key != CL_DtmfDe_ChNo)
                return skip(CL_DtmfDe_Text, {});
            return false;
        case CT_Rpt:
            if ((empty || call.newRow) && key != CL_Rpt_FreqR && key != CL_Rpt_Text &&
                key != CL_Rpt_AreaBit && key != CL_Rpt_No)
                return skip(CL_Rpt_FreqR, {CL_Rpt_Atr});
            return false;
        case CT_TalkGrp:
            // A transmit id without a value is always marked with bit 3 and alignment 2. Typing
            // moves to the receive id of the current system: RxId2 for any system other than 0.
            if (noValue && !call.newRow && (key == CL_Grp_TxId || key == CL_Grp_TxId2)) {
                if (typed) {
                    Redirect(call, CurrentSystem(call.events) != 0 ? CL_Grp_RxId2 : CL_Grp_RxId);
                }
                call.cap.resultBits |= Cap::kMarkBit3;
                call.cap.textAlign = 2;
                return typed;
            }
            if ((empty || call.newRow) && key != CL_Grp_Tag && key != CL_Grp_Text &&
                key != CL_Grp_PriTG && key != CL_Grp_IdTop && key != CL_Grp_No)
                return skip(CL_Grp_Tag, {CL_Grp_RxId, CL_Grp_RxId2, CL_Grp_TxId, CL_Grp_TxId2});
            return false;
        case CT_AsidText:
            if ((empty || call.newRow) && key != CL_Asid_Id && key != CL_Asid_No)
                return skip(CL_Asid_Id, {});
            return false;
        default:
            return false;
    }
}

// ---- non-data keys --------------------------------------------------------------------------

void MenuCommand(indCall& call, indCellHost::Command command, int32_t argument = 0) {
    // The command runs only on activation; a plain redraw just shows the cell's own caption.
    if (Activated(call.cap) && call.host) call.host->RunCommand(command, argument);
    call.cap.displayText = call.cap.cell ? call.cap.cell->displayText : std::string();
}

int32_t HostSetting(const indCall& call, indCellHost::Setting s) {
    return call.host ? call.host->GetSetting(s) : 0;
}

// The entry is checked when the host setting equals its argument. For example, a font-size entry
// with argument 2 is checked while FontSize is 2. Activation stores the argument first, so the
// check already shows the new value.
void SettingMenu(indCall& call, indCellHost::Setting s, bool postStates) {
    if (Activated(call.cap) && call.host) {
        call.host->SetSetting(s, call.argument);
        // Only the port menu posts kEvCommandStates, so that other command cells refresh.
        if (postStates && call.events) call.events->Send(kEvCommandStates);
    }
    Check(call.cap.cell, HostSetting(call, s) == call.argument);
    call.cap.displayText = call.cap.cell ? call.cap.cell->displayText : std::string();
}

void RecentFile(indCall& call) {
    cmcCellObj* cell = call.cap.cell;
    const std::string name = call.host ? call.host->RecentFile(call.argument) : std::string();
    // With no file at this index the entry is disabled, and every entry after the first is also
    // hidden, so the first stays as a disabled placeholder.
    if (name.empty()) {
        if (cell) {
            cell->state |= cmcCellObj::kDisabled;
            if (call.argument != 0) cell->state |= cmcCellObj::kHidden;
        }
        return;
    }
    if (cell) {
        cell->state &= ~(cmcCellObj::kDisabled | cmcCellObj::kHidden);
        cell->state |= cmcCellObj::kHasCaption;
    }
    // The accelerator digit is one-based: argument 0 shows as "&1 name".
    Format(call.cap, "&%d %s", call.argument + 1, name.c_str());
    if (Activated(call.cap) && call.host)
        call.host->RunCommand(indCellHost::Command::OpenRecent, call.argument);
}

}  // namespace

// Builds the text of a list position as a three-wide one-based number and the record's name. It
// returns empty when the position lies past the list length, the entry's code has no system, or
// the index is beyond the records of a system.
std::string TalkAroundText(const cmcEeprom& image, int position) {
    const wa::ListEntry e = wa::Entry(image, position);
    const int system = wa::SystemOfCode(e.code);
    if (position >= wa::ListLength(image) || system < 0 || e.index >= wa::kRecordsPerSystem)
        return {};
    std::string name;
    for (int i = 0; i < 8; ++i) {
        const uint8_t c = image.GetByte(wa::RecordAddress(system, e.index) + 16 + i);
        // The eight name bytes are made printable: NUL becomes a space and any other control byte
        // '?'; trailing spaces are then trimmed. Position 4 named "BASE" gives "  5 BASE".
        name.push_back(c < 32 ? (c == 0 ? ' ' : '?') : static_cast<char>(c));
    }
    while (!name.empty() && name.back() == ' ') name.pop_back();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%3d %s", position + 1, name.c_str());
    return buf;
}

namespace {

// Unknown codes give an empty name.
const char* SystemName(uint8_t code) {
    switch (code) {
        case wa::kCodePassport:
            return "Passport";
        case wa::kCodeLtr:
            return "LTR";
        case wa::kCodeConv:
            return "Conv.";
        case wa::kCodeSmarTrunk:
            return "SmarTrunk";
        default:
            return "";
    }
}

// Serves the text cell of each row of list 0 through MarkQuery, which re-enters Serve, and stops
// at the first row carrying the error bit. Without an image the answer is false.
bool AnyOperationMark(indCall& call) {
    if (!call.image) return false;
    const int n = wa::ListCount(*call.image, 0);
    for (int i = 0; i < n && i < wa::kListLength; ++i) {
        if (indActiveCell::MarkQuery(CT_MchOp, CL_MchOp_Text, i).bit3) return true;
    }
    return false;
}

// The identification record of the last clone information read.
std::vector<uint8_t> InfoRecord(const indCall& call) {
    std::vector<uint8_t> r = call.host ? call.host->CloneInfoRecord() : std::vector<uint8_t>();
    // Padding to 66 bytes keeps every fixed offset below in range, the checksum ending at 62 + 4.
    // A short or missing record reads as zeros.
    r.resize(66, 0);
    return r;
}

// Offsets in the identification record (the E1 payload after model number and variant):
//   0 length, 2-17 and 18-33 the two comments, 34 revision (high and low nibble), 35 map
//   revision, 48 option bits (0x01 model designation, 0x02 scrambler unit fitted with 0x40
//   telling the inversion type, 0x04 decoder unit, 0x08 man-down unit, 0x10 modem unit), 49 bit 0
//   over-voltage seen, 50-53 last used memory address, 54-61 electronic serial number and 62-65
//   checksum, as ASCII hexadecimal digits.
constexpr int kInfoRevision = 34;
constexpr int kInfoComment1 = 2;
constexpr int kInfoComment2 = 18;
constexpr int kInfoOptions = 48;
constexpr int kInfoOverVolt = 49;
constexpr int kInfoEsn = 54;
constexpr int kInfoChecksum = 62;

// Fails at the first byte that is not a hexadecimal digit; out then holds only the digits before
// it.
bool HexText(const std::vector<uint8_t>& r, int at, int n, std::string* out) {
    out->clear();
    for (int i = 0; i < n; ++i) {
        const char c = static_cast<char>(r[at + i]);
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        *out += c;
    }
    return true;
}

// Every clone-information cell reads from the same padded record. With no record all bytes are
// zero, so the hexadecimal fields fail and the numeric ones show 0.
void CloneInfo(indCall& call) {
    Cap& cap = call.cap;
    const std::vector<uint8_t> r = InfoRecord(call);
    uint8_t result = 0;
    switch (call.key) {
        case CL_CloneInfo_Model:
            cap.displayText = GTex().GetText("GI_AppInd_Model", r[kInfoOptions] & 1);
            break;
        case CL_CloneInfo_Revision:
            // The high and low nibbles become major and minor: 0x23 shows "2.3".
            Format(cap, "%d.%d", r[kInfoRevision] >> 4, r[kInfoRevision] & 15);
            break;
        case CL_CloneInfo_Comment1:
        case CL_CloneInfo_Comment2: {
            uint8_t text[16];
            std::copy_n(
                r.begin() + (call.key == CL_CloneInfo_Comment1 ? kInfoComment1 : kInfoComment2), 16,
                text);
            // The comment is decoded through a scratch capsule that shares the owner cell, so only
            // its text is taken and the result byte is dropped.
            Cap shown;
            shown.cell = cap.cell;
            cmcCodec::FixedText(shown, text, 16, result);
            cap.displayText = shown.displayText;
            break;
        }
        case CL_CloneInfo_Option: {
            static constexpr struct {
                uint8_t bit;
                const char* key;
            } kOptions[] = {{0x02, "GI_Mess_CloneInfo_Opt_Ut110"},
                            {0x04, "GI_Mess_CloneInfo_Opt_Ut103"},
                            {0x08, "GI_Mess_CloneInfo_Opt_Ut108"},
                            {0x10, "GI_Mess_CloneInfo_Opt_Ut113"}};
            std::string text;
            // One line per fitted unit, in table order. The scrambler entry changes its text key
            // when bit 0x40 is set.
            for (const auto& o : kOptions) {
                if (!(r[kInfoOptions] & o.bit)) continue;
                const char* key = o.key;
                if (o.bit == 0x02 && (r[kInfoOptions] & 0x40)) key = "GI_Mess_CloneInfo_Opt_Ut109";
                if (!text.empty()) text += "\n";
                text += GTex().GetText(key);
            }
            cap.displayText = text;
            break;
        }
        case CL_CloneInfo_OverVolt:
            // With bit 0 clear the cell stays empty.
            if (r[kInfoOverVolt] & 1)
                cap.displayText = GTex().GetText("GI_Mess_CloneInfo_OverVolt");
            break;
        case CL_CloneInfo_Esn:
        case CL_CloneInfo_Serial: {
            std::string hex;
            if (!HexText(r, kInfoEsn, 8, &hex)) {
                cap.displayText = GTex().GetText("GI_Mess_CloneInfo_NoNumber");
                break;
            }
            // Both show decimal numbers: the serial number shows only the last four digits. For
            // "0001E240" the Esn is 123456 and the serial, from "E240", is 57920.
            if (call.key == CL_CloneInfo_Esn) {
                Format(cap, "%ld", static_cast<long>(std::strtoul(hex.c_str(), nullptr, 16)));
            } else {
                Format(cap, "%ld",
                       static_cast<long>(std::strtoul(hex.substr(4).c_str(), nullptr, 16)));
            }
            break;
        }
        case CL_CloneInfo_CheckSum: {
            std::string hex;
            // A checksum that is not four hexadecimal digits leaves the cell empty; otherwise it
            // shows as "$" and four uppercase digits.
            if (HexText(r, kInfoChecksum, 4, &hex))
                Format(cap, "$%04X", static_cast<unsigned>(std::strtoul(hex.c_str(), nullptr, 16)));
            break;
        }
        default:  // CL_CloneInfo_PllRef: this model's record carries no reference frequency
            break;
    }
}

void RowNumber(indCall& call, const char* format) {
    // The new row shows a title in place of a number; other rows are one-based, so argument 0
    // shows 1.
    if (call.newRow) {
        call.cap.displayText = GTex().GetText("GI_NewChTitle");
    } else {
        Format(call.cap, format, call.argument + 1);
    }
}

// Keys of functions this model does not have (other designations' tables and debug views):
// they show nothing, are drawn read-only and swallow typed keys.
bool IsUnfitted(int32_t key) {
    return (key >= CL_Bank_SelBankFree && key <= CL_Mch_Bank) || key == CL_FBits ||
           key == CL_Mch_MinText || key == CL_Mch_AsidText ||
           (key >= CL_KDisp_Key_SmTr_LeftUp && key <= CL_KDisp_LED_LP2) ||
           key == CL_KDisp_Tenkey_Select || key == CL_USetM_LcdContrast ||
           key == CL_USetM_BeepLev || key == CL_USetM_AfMinLev || key == CL_USetM_AudioFilt ||
           key == CL_USetM_VoxGain || key == CL_USetM_VoxDelay || key == CL_Comm_SetModeAccess ||
           (key >= CL_Comm_AtResetTimer_B && key <= CL_Comm_Tot_Beep) ||
           (key >= CL_Comm_LockoutPenaltyTimer && key <= CL_Comm_Ctcss_RxAfFilt) ||
           (key >= CL_Comm_PriMode && key <= CL_Comm_EmerCode) ||
           (key >= CL_Field_OpeningText && key <= CL_Field_KillText) ||
           key == CL_Exp_PSaveStartTimer_1 || key == CL_Exp_PSaveStartTimer_2 ||
           key == CL_Exp_Ignition || (key >= CL_Dtmf_ChNo && key <= CL_CTone_TX) ||
           key == CL_ScanList_Text || key == CL_ScanList_DispText ||
           key == CL_ScanComm_ResumeTimer || key == CL_ScanComm_AutoChCall_PmrOnly ||
           (key >= CL_2T_RxFreq_1st && key <= CL_5TRx_Bell) || key == CL_5TRx_EmerCancel ||
           (key >= CL_5TRx_Abc && key <= CL_5TRx_BeepRepeatTimer) ||
           (key >= CL_5TTx_TxCode && key <= CL_UTone_Length) || key == CL_CloneInfo_PllRef;
}

// Keys that do nothing and show nothing.
bool IsIdle(int32_t key) {
    // Keys outside the enumeration, below 0 or at or past CL_Count, also count as idle, so Serve
    // shows no "*Yet*" text for them.
    return key == CL_Null || (key >= CL_KDisp_Key_Conv_Opf0 && key <= CL_KDisp_Key_Conv_Opf2) ||
           key == CL_Field_TrDataOut ||
           (key >= CL_Field_IgnitionDelayTimer && key <= CL_Exp_UserCtcss) ||
           (key >= CL_Exp_BeepFreq_Low && key <= CL_Exp_DtcsInv_Rx) ||
           (key >= CL_Exp_RxExo_On && key <= CL_Exp_DimIgsw) || key == CL_Maker_MchPitch ||
           key >= CL_Count || key < 0;
}

// Serves the keys that are not data keys; false when the key is not one of them.
bool ServeOtherKey(indCall& call) {
    // Tries, in order, the listed keys, then the EEPROM byte columns, then the unfitted keys. The
    // cell's own caption is captured first so that handlers can restore it.
    Cap& cap = call.cap;
    cmcCellObj* cell = cap.cell;
    const std::string own = cell ? cell->displayText : std::string();
    using C = indCellHost::Command;
    using S = indCellHost::Setting;
    switch (call.key) {
        case Flex0:
            // An item of a channel-list category names a talk-around channel.
            if (call.kind == kKindListEntry && call.image && call.argument >= 0 &&
                call.argument < wa::kListLength)
                cap.displayText = TalkAroundText(*call.image, call.argument);
            else
                cap.displayText = own;
            return true;
        case Flex1:
        case Flex2:
        case FlexDtcs:
        case FlexKeyOpt:
        case FlexEeDebugWin:
        case CL_PMenu_NoItem:
        case CL_PMenu_Edit:
        case CL_PMenu_Help:
            cap.displayText = own;
            return true;
        case CL_PMenu_Copy:
        case CL_PMenu_Paste:
        case CL_PMenu_CarryUp:
        case CL_PMenu_CarryDown:
        case CL_PMenu_Clear:
        case CL_PMenu_Delete:
        case CL_PMenu_Insert:
            PopupEntryState(call);
            return true;
        case CL_Menu_File_New:
            MenuCommand(call, C::New);
            return true;
        case CL_Menu_File_Open:
            MenuCommand(call, C::Open);
            return true;
        case CL_Menu_File_Save:
            MenuCommand(call, C::Save);
            return true;
        case CL_Menu_File_SaveAs:
            MenuCommand(call, C::SaveAs);
            return true;
        case CL_Menu_File_Print_Current:
            // The entry is disabled before the command, so a host that cannot print leaves it
            // greyed even while the command is offered.
            Disable(cell, !call.host || !call.host->CanPrintCurrent());
            MenuCommand(call, C::PrintCurrent);
            return true;
        case CL_Menu_File_Print_All:
            MenuCommand(call, C::PrintAll);
            return true;
        case CL_Menu_File_Recent:
            RecentFile(call);
            return true;
        case CL_Menu_File_Exit:
            MenuCommand(call, C::Exit);
            return true;
        case CL_Menu_Edit_Top:
            if (call.events) {
                const std::string entry = "GI_PMenu_NoItem";
                // The owner view pointer travels as an integer, together with the entry text, so
                // the receiver can open an empty popup there.
                call.events->Post(kEvMenuNoItem, reinterpret_cast<intptr_t>(cap.ownerView),
                                  CL_Menu_Edit_Top, entry.data(), entry.size());
            }
            cap.displayText = own;
            return true;
        case CL_Menu_View_FontSize:
            SettingMenu(call, S::FontSize, false);
            return true;
        case CL_Menu_View_ToolBar:
            MenuCommand(call, C::ToggleToolBar);
            // The check follows the host's visibility setting after the toggle, not the menu
            // argument.
            Check(cell, HostSetting(call, S::ToolBarVisible) != 0);
            return true;
        case CL_Menu_Port_Com:
            SettingMenu(call, S::Port, true);
            return true;
        case CL_Menu_Port_Usb:
            MenuCommand(call, C::PortUsb);
            // USB is checked while the port setting is above 4. The COM entries are checked one by
            // one through SettingMenu with their own arguments.
            Check(cell, HostSetting(call, S::Port) > 4);
            return true;
        case CL_Menu_Port_SpeedHigh:
            SettingMenu(call, S::Speed, false);
            return true;
        case CL_Menu_Clone_Read:
            MenuCommand(call, C::CloneRead);
            return true;
        case CL_Menu_Clone_Write:
            MenuCommand(call, C::CloneWrite);
            return true;
        case CL_Menu_Clone_Info:
            MenuCommand(call, C::CloneInfo);
            return true;
        case CL_Model_Lmr:
        case CL_Model_Pmr: {
            // LMR is type 0 and PMR type 1; each entry is checked while the host's model type
            // equals its own.
            const int type = call.key == CL_Model_Lmr ? 0 : 1;
            MenuCommand(call, C::ModelType, type);
            Check(cell, HostSetting(call, S::ModelType) == type);
            return true;
        }
        case CL_Help_About:
            if (Activated(cap) && call.events) call.events->Post(kEvAbout);
            cap.displayText = own;
            return true;
        case CL_Help_Contents:
            MenuCommand(call, C::HelpContents);
            return true;
        case CL_Menu_Debug_Compare:
        case CL_Menu_Debug_CorrectComp:
        case CL_Menu_Debug_25kCheckComp:
        case CL_Menu_Debug_Window:
        case CL_Menu_Debug_EeWindow:
            // Debug views of the development tools: never offered.
            if (cell) cell->state |= cmcCellObj::kDisabled | cmcCellObj::kHidden;
            return true;
        case CallSheet:
            if (Activated(cap) && call.host && cell && cell->label)
                call.host->OpenSheet(*cell->label);
            cap.displayText = own;
            return true;
        case CL_Check_Mch:
        case CL_Check_SeedFreq:
        case CL_Check_AsidText:
            // Check cells of the warning list: the list runs the check, the cell carries its
            // label (the sheet link of the result) and shows its own text.
            cap.displayText = own;
            return true;
        case CL_Check_Mch_Opration:
        case CL_Check_User_Tone_Encode:
        case CL_Check_Program_Key: {
            // Bit 3 an error, else bit 2 a warning (indDataChecks.h).
            auto worst =
                call.image
                    ? indDataChecks::Worst(indDataChecks::Run(call.key, call.argument, *call.image))
                    : indDataChecks::kPass;
            // The operation check also fails when any row of the operation list carries an error
            // mark, even if the data check passed.
            if (call.key == CL_Check_Mch_Opration && AnyOperationMark(call))
                worst = indDataChecks::kError;
            if (worst == indDataChecks::kError) cap.resultBits |= Cap::kMarkBit3;
            if (worst == indDataChecks::kWarning) cap.resultBits |= Cap::kMarkBit2;
            cap.displayText = own;
            return true;
        }
        case CL_CloneInfo_Model:
        case CL_CloneInfo_Revision:
        case CL_CloneInfo_Comment1:
        case CL_CloneInfo_Comment2:
        case CL_CloneInfo_PllRef:
        case CL_CloneInfo_Option:
        case CL_CloneInfo_OverVolt:
        case CL_CloneInfo_Esn:
        case CL_CloneInfo_Serial:
        case CL_CloneInfo_CheckSum:
            CloneInfo(call);
            return true;
        case CL_EeDebugWin_Adr:
            // Rows are 16 bytes wide, so the address is the row times 16 in five hex digits: row 3
            // shows "00030".
            Format(cap, "%05X", call.argument * 16);
            return true;
        case CL_Misc_ChNo_0Base:
            Format(cap, "%d", call.argument);
            return true;
        case CL_Misc_ChNo_1Base:
            Format(cap, "%d", call.argument + 1);
            return true;
        case CL_Misc_QuarterPillar:
            // Painted by the sheet: the lower three tenths of the cell in grey 0x808080.
            if (cap.canvas) cap.canvas->SetFontColour(0x808080);
            return true;
        case CL_CannotEdit:
            cmcCodec::ReadOnly(cap, call.result);
            if (cap.canvas) cap.canvas->SetFontColour(0x808080);
            return true;
        case CL_Dummy:
            cmcCodec::ReadOnly(cap, call.result);
            cap.displayText = own;
            return true;
        case CL_MchOp_No:
            Format(cap, "%3d", call.argument + 1);
            return true;
        case CL_MchOp_No2:
            // Arguments above 249 show "None"; others are one-based and three wide.
            if (call.argument > 249)
                cap.displayText = "None";
            else
                Format(cap, "%3d", call.argument + 1);
            return true;
        case CL_MchOp_Sys:
        case CL_MchOp_Sys2:
            if (call.image && call.argument >= 0 && call.argument < wa::kListLength)
                cap.displayText = SystemName(wa::Entry(*call.image, call.argument).code);
            // Both system columns show the name, but only CL_MchOp_Sys goes through ReadOnly.
            if (call.key == CL_MchOp_Sys) cmcCodec::ReadOnly(cap, call.result);
            return true;
        case CL_Mch_No:
            RowNumber(call, "%3d");
            return true;
        case CL_Rpt_No:
        case CL_Seed_No:
        case CL_Asid_No:
        case CL_DtmfEn_ChNo:
        case CL_DtmfDe_ChNo:
            RowNumber(call, call.key == CL_Rpt_No ? "%3d" : "%2d");
            return true;
        case CL_Grp_No:
        case CL_BlackList_No:
            Format(cap, "%3d", call.argument + 1);
            return true;
        case CL_Mch_UsedCHs:
        case CL_Bank_UsedTotal:
        case CL_Bank_UsedLeft:
        case CL_Bank_UsedQty: {
            // Lists 1 to 4 are totalled. UsedLeft shows the room left below kChannelLimit, and
            // UsedQty shows a single list, argument + 1 clamped to 1 to 4, so argument 5 reads
            // list 4. Without an image every variant starts from 0.
            int used = 0;
            if (call.image)
                for (int l = 1; l <= 4; ++l) used += wa::ListCount(*call.image, l);
            if (call.key == CL_Bank_UsedLeft) used = wa::kChannelLimit - used;
            if (call.key == CL_Bank_UsedQty && call.image)
                used = wa::ListCount(*call.image, std::clamp(call.argument + 1, 1, 4));
            Format(cap, "%d", used);
            cmcCodec::ReadOnly(cap, call.result);
            return true;
        }
        default:
            break;
    }
    // The sixteen column keys address byte row * 16 + column. Row 2, column 10 reads address 42.
    // An address the image rejects leaves the cell empty.
    if (call.key >= CL_EeDebugWin_0 && call.key <= CL_EeDebugWin_F) {
        const int32_t at = call.argument * 16 + (call.key - CL_EeDebugWin_0);
        if (call.image && call.image->ValidAddress(at))
            Format(cap, "%02X", call.image->GetByte(at));
        cmcCodec::ReadOnly(cap, call.result);
        return true;
    }
    // Unfitted keys keep empty text and pass through ReadOnly.
    if (IsUnfitted(call.key)) {
        cmcCodec::ReadOnly(cap, call.result);
        return true;
    }
    return false;
}

}  // namespace

// ---- shared helpers -------------------------------------------------------------------------

int CurrentSystem(cmcEvMan* events) {
    // In list mode 1 the list number 1 to 4 gives system 0 to 3, clamped so out-of-range numbers
    // stay within it. Otherwise the system comes from the sheet letter.
    const cmcChannelListState& state = ChannelListState();
    if (state.mode == 1) return std::clamp<int>(AskListNumber(events) - 1, 0, 3);
    return wa::SystemOfLetter(AskSheetLetter(events));
}

// Lists 0 to 11 are accepted; any other number returns with only list set and the other fields at
// their defaults.
indListDescriptor Descriptor(const cmcEeprom& image, int32_t list) {
    indListDescriptor d;
    d.list = list;
    if (list < 0 || list > 11) return d;
    d.count = wa::ListCount(image, list);
    d.first = 0;
    // An empty list still gets last 0, so only count tells an empty list from a list with one
    // entry.
    d.last = std::max(d.count - 1, 0);
    return d;
}

void ShowOverflow() {
    // Uses the overflow text key with the same error box as ShowError.
    ShowError("GI_AppMess_ChErr_Overflow");
}

void ShowError(std::string_view key) {
    // Shows an error box titled with the application title and the text found under key.
    platform::showMessage(GTex().GetText("GI_Sys_AppTitle"), GTex().GetText(std::string(key)),
                          platform::MsgIcon::Error);
}

bool AskOkCancel(std::string_view key) {
    // True only when the user answers OK; Cancel and closing the box give false.
    return platform::showMessage(GTex().GetText("GI_Sys_AppTitle"),
                                 GTex().GetText(std::string(key)), platform::MsgIcon::Warning,
                                 platform::MsgButtons::OkCancel) == platform::MsgAnswer::Ok;
}

void ShowStatus(cmcEvMan* events, std::string_view key) {
    // Without an event manager nothing is shown.
    if (!events) return;
    const std::string text = GTex().GetText(std::string(key));
    events->Send(kEvStatusText, kStatusText, kStatusBack, text.data(), text.size());
}

bool MemoryCheck(const cmcEeprom& image, int32_t category, int system) {
    // The fixed addresses and sizes below are compared as stored. A small used total passes at
    // once; otherwise the category's room test on free is combined with free2 less a, which must
    // be at least b.
    const int used = wa::Get16(image, 1046) + 10 * wa::Get16(image, 65556);
    const int free = 7647 - used;
    const int free2 = 32223 - wa::Get16(image, 1058);
    if (used + 512 <= 1060) return true;
    bool pass = true;
    int a = 0, b = 0;
    switch (category) {
        case CT_Mch:
            if (system == 0) {
                // Example: a system 0 channel passes when free is at least 59 and free2 is at
                // least 58 + 44 = 102.
                pass = free >= 59, a = 58, b = 44;
            } else if (system == 1) {
                pass = free > 80, a = 80, b = 44;
            } else {
                pass = free > 24, a = 24, b = 32;
            }
            break;
        case CT_DTMF_Enc:
            pass = free > 34, a = 34;
            break;
        case CT_DTMF_Dec:
            pass = free > 58, a = 58;
            break;
        case CT_Rpt:
        case CT_AsidText:
            pass = free > 10, a = 10;
            break;
        case CT_TalkGrp:
            // Talk groups and blacklist entries leave a and b at 0, so only free2 decides.
            pass = free2 > 12;
            break;
        case CT_AsidBlackList:
            pass = free2 > 16;
            break;
        default:
            break;
    }
    return pass && free2 - a >= 0 && free2 - a >= b;
}

void indCall::Load(int index) {
    // loaded stays false for kind 0, for no image, or when the record fails to load; the category
    // rules and StoreRecord test it.
    loaded = kind != 0 && image && rec.Load(*image, kind, index, context);
}

void indCall::StoreRecord() {
    // Only a loaded, changed record is written back. Clearing the changed flag keeps a second call
    // from writing it again.
    if (!loaded || !image || !rec.Changed()) return;
    rec.Store(*image);
    rec.ClearChanged();
    changeBits |= kChangeRow;
}

// ---- the handler ----------------------------------------------------------------------------

void indActiveCell::SetHost(indCellHost* host) {
    // Every later Serve call uses this host, including those made by Activate and MarkQuery.
    g_host = host;
}
indCellHost* indActiveCell::Host() {
    return g_host;
}

namespace {

// Steps 9 and 10 of Serve, shared by its early returns after a popup command.
uint8_t Finish(indCall& call, bool notify, int32_t command) {
    Cap& cap = call.cap;
    // 9. The change bits.
    if (call.loaded) call.changeBits |= kChangeRow;
    // Activate and MarkQuery pass false, so their scratch capsules send nothing.
    if (notify) cap.NotifyChange(call.changeBits);
    // 10. The title and status may have changed.
    if ((cap.keyCode != 0 || cap.answerState != 0 || command != 0) && call.host)
        call.host->RefreshTitleAndStatus();
    return call.result;
}

}  // namespace

// Serves one cell request in numbered steps. A capsule may carry a key code, a popup command or
// neither, the last being a redraw; the result byte comes from indCall.result.
uint8_t indActiveCell::Serve(cmcCellCapsule& cap, bool notify) {
    indCall call(cap);
    call.host = g_host;
    call.events = cmcEvMan::Instance();
    if (call.host) call.image = &call.host->Document().Working();
    // An image without a work area is dropped, so every handler below treats the document as
    // absent.
    if (call.image && !wa::HasWorkArea(*call.image)) call.image = nullptr;
    cmcCellObj* cell = cap.cell;
    call.category = cell ? cell->category : CT_Count;
    call.key = cell ? cell->key : CL_Count;
    call.argument = cell ? cell->argument : 0;

    // 1. The record kind and what the records are loaded in view of.
    call.kind = cmcRecordKind(call.category, ChannelListState(), call.events);
    // Without an answer source the popup entry keeps its own kind and argument.
    if (call.category == CT_PopupMenu && cap.answerSource && cap.answerSource->cell) {
        // Menu entries act on the cell that opened the menu.
        const cmcCellObj* owner = cap.answerSource->cell;
        call.kind = cmcRecordKind(owner->category, ChannelListState(), call.events);
        call.argument = owner->argument;
    }
    if (call.kind != 0) {
        call.context.system = CurrentSystem(call.events);
        call.context.channelSystem = call.context.system;
        const auto answers =
            call.events ? call.events->Ask(kEvCurrentChannel) : std::vector<cmcEvAns>();
        // The current channel comes from the first answer; 0 when there is none.
        call.context.channel = answers.empty() ? 0 : static_cast<int>(answers.front().object);
    }
    // 2. The list the main window shows and the new row.
    const int32_t listNo = call.events ? AskListNumber(call.events) : -1;
    if (call.image) call.list = Descriptor(*call.image, listNo);
    // When a selection is set its last row is tested, not the cell's own row.
    const int32_t rowTested = cap.selection.set ? cap.selection.last : call.argument;
    const bool validList = listNo >= 0 && listNo <= 11;
    // A row at or past the list count, or an invalid list number, is the new row. With 10 rows,
    // argument 10 is the new row and argument 9 is not.
    call.newRow = !(validList && rowTested < call.list.count);
    // 3. A fresh answer.
    cap.displayText.clear();
    // Marks from an earlier answer are cleared, so only this call's checks set them.
    cap.resultBits &= ~(Cap::kMarkBit2 | Cap::kMarkBit3);
    // 4. The record.
    if (call.kind != 0) call.Load(call.argument);
    // 5. What was served.
    cap.servedCategory = call.category;
    cap.servedKey = call.key;
    cap.servedArgument = call.argument;
    if (cap.keyCode == Cap::kKeyEnterAlt) cap.keyCode = Cap::kKeyEnter;
    const int32_t command = cap.command;
    // 6. The command.
    if (command == CL_PMenu_Edit) {
        cap.keyCode = Cap::kKeyEnter;
        cap.command = 0;
    } else if (command >= CL_PMenu_Copy && command <= CL_PMenu_Insert) {
        // The copy-to-insert commands act on the kind's range and return without serving the key.
        // Without an image or kind they are cleared and do nothing.
        if (call.image && call.kind != 0) {
            const indKindLimit l = OperationLimits(call);
            ChannelOperation(call, l.first, l.last);
        }
        cap.command = 0;
        return Finish(call, notify, command);
    } else if (command == CL_PMenu_Help) {
        ShowHelp(call);
        cap.command = 0;
        return Finish(call, notify, command);
    }
    // 7. The category rules, 8. the key.
    if (!CategoryRules(call)) {
        // A key that no stage handles and that is not idle shows "<key> *Yet*".
        if (!ServeOtherKey(call) && !ServeDataKey(call) && !IsIdle(call.key))
            Format(cap, "%d *Yet*", call.key);
    }
    return Finish(call, notify, command);
}

// Serves a cell with a key code through a scratch capsule; the cell itself is changed, but no
// change notification is sent.
uint8_t indActiveCell::Activate(cmcCellObj& cell, int32_t keyCode) {
    cmcCellCapsule capsule;
    capsule.cell = &cell;
    capsule.keyCode = keyCode;
    return Serve(capsule, false);
}

// Serves a detached cell built from category, key and argument and reports its marks. Bit 3 is
// returned first (error) and bit 2 second (warning). Each query runs a whole Serve, including
// record loading.
indActiveCell::Marks indActiveCell::MarkQuery(int32_t category, int32_t key, int32_t argument) {
    cmcCellObj cell;
    cell.category = category;
    cell.key = key;
    cell.argument = argument;
    cmcCellCapsule capsule;
    capsule.cell = &cell;
    Serve(capsule, false);
    return {(capsule.resultBits & Cap::kMarkBit3) != 0, (capsule.resultBits & Cap::kMarkBit2) != 0};
}
