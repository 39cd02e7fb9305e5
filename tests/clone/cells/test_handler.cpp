// The cell handler's frame: redirects, menu and row-number keys, new entries, help, and the
// channel operations with their refusals and the rollback.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HandlerFixture.h"
#include "clone/cells/cmcClipCh.h"
#include "clone/cells/indCellCall.h"
#include "clone/model/indChRecord.h"

using namespace handlertest;

namespace {

// True when any line the script recorded contains text. Callers pass overlay texts, sometimes only
// a prefix of one.
bool Logged(const testsupport::MessageScript& script, const std::string& text) {
    for (const std::string& line : script.lines())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// The overlay text for a key, taken from the table GTex() returns.
std::string Text(const char* key) {
    return GTex().GetText(key);
}

}  // namespace

TEST_F(Handler, DigitTypedIntoTransmitFrequencyWithoutValueGoesToReceiveFrequency) {
    Populate();
    ShowSystem('C');
    indChRecord r;
    // Channel 0 of the list shown for 'C'. Giving it a name keeps it from counting as empty, since
    // an empty channel would send every key to its name instead.
    ASSERT_TRUE(r.Load(Image(), kKindChannel17, 0, {2, 2, 0}));
    r.Set(indField::FreqR, 0);
    r.Set(indField::FreqT, 0);
    r.SetText(indField::Name, "NAMED");
    r.Store(Image());
    cmcEeprom before;
    before.Assign(Image());
    // With FreqR at 0 the digit is handed on. The redirect names the receive frequency cell and
    // carries the key code, and nothing is written to the image.
    const Served s = Key(CT_Mch, CL_Mch_FreqT, 0, '4');
    EXPECT_EQ(s.redirect.key, CL_Mch_FreqR);
    EXPECT_EQ(s.redirect.keyCode, '4');
    EXPECT_TRUE(before.Equal(Image()));
    // With a receive frequency the digit stays in the transmit cell.
    r.Set(indField::FreqR, 450000000);
    r.Store(Image());
    // CL_Count in redirect.key means there is no redirect.
    EXPECT_EQ(Key(CT_Mch, CL_Mch_FreqT, 0, '4').redirect.key, CL_Count);
}

TEST_F(Handler, EmptyChannelTakesTheFirstCharacterInItsName) {
    Populate();
    ShowSystem('C');
    indChRecord r;
    ASSERT_TRUE(r.Load(Image(), kKindChannel17, 0, {2, 2, 0}));
    r.SetText(indField::Name, "");
    r.Store(Image());
    // Any key pressed on an empty channel's cell goes to the name cell, and the cell itself shows
    // nothing.
    Served s = Key(CT_Mch, CL_Mch_Nar, 0, 'A');
    EXPECT_EQ(s.redirect.key, CL_Mch_Text);
    EXPECT_EQ(s.text, "");
    // The new row sends every cell's character to the name.
    const int count = wa::ListCount(Image(), 3);
    // Row count is the new row, one past the last channel.
    s = Key(CT_Mch, CL_Mch_FreqR, count, '1');
    EXPECT_EQ(s.redirect.key, CL_Mch_Text);
    EXPECT_EQ(Key(CT_Mch, CL_Mch_No, count, 0).text, Text("GI_NewChTitle"));
    // Existing rows show their 1-based number right-aligned in three characters, so row 0 shows "
    // 1".
    EXPECT_EQ(Key(CT_Mch, CL_Mch_No, 0, 0).text, "  1");
}

TEST_F(Handler, TypingIntoTheNewRowCreatesAChannel) {
    Populate();
    ShowSystem('C');
    // List 3 holds the channels shown for 'C', and list 0 grows along with it.
    const int count = wa::ListCount(Image(), 3);
    const int listed = wa::ListCount(Image(), 0);
    const Served s = Key(CT_Mch, CL_Mch_Text, count, 'K');
    EXPECT_EQ(wa::ListCount(Image(), 3), count + 1);
    EXPECT_EQ(wa::ListCount(Image(), 0), listed + 1);
    EXPECT_EQ(s.result, 1);
    ASSERT_FALSE(edits.kinds.empty());
    // The typed character opens a segment editor that starts with that character.
    EXPECT_EQ(edits.kinds.back(), cmcEditRequest::kSegmentEditor);
    EXPECT_EQ(edits.texts.back(), "K");
    EXPECT_NE(s.changeBits & 0x04, 0u);
}

TEST_F(Handler, NewChannelIsRefusedWhenTheRadioHolds249) {
    testsupport::MessageScript script;
    ShowSystem('C');
    // Fills the list to 249 channels, so row 249 is the new row of a full list.
    for (int i = 0; i < 249; ++i) ASSERT_GE(wa::AddChannel(Image(), 2), 0);
    cmcEeprom before;
    before.Assign(Image());
    // The result is still 1, yet the image stays the same byte for byte and the overflow message
    // is shown.
    const Served s = Key(CT_Mch, CL_Mch_Text, 249, 'K');
    EXPECT_EQ(s.result, 1);
    EXPECT_TRUE(before.Equal(Image()));
    EXPECT_TRUE(Logged(script, Text("GI_AppMess_ChErr_Overflow")));
}

TEST_F(Handler, MenuCellsRunTheirCommandsOnlyOnActivation) {
    cmcCellObj cell = Cell(CT_Null, CL_Menu_File_Save, 0);
    // Key 0 alone runs nothing; only Enter runs the command.
    indActiveCell::Activate(cell, 0);
    EXPECT_TRUE(host.calls.empty());
    indActiveCell::Activate(cell, cmcCellCapsule::kKeyEnter);
    ASSERT_EQ(host.calls.size(), 1u);
    // The host records each command as "command <number> <argument>".
    EXPECT_EQ(host.calls[0], "command " + std::to_string(int(indCellHost::Command::Save)) + " 0");

    cmcCellObj port = Cell(CT_Null, CL_Menu_Port_Com, 3);
    // The cell's argument, 3, becomes the port setting. The cell is checked, and one command-state
    // event goes to the windows.
    indActiveCell::Activate(port, cmcCellCapsule::kKeyEnter);
    EXPECT_EQ(host.GetSetting(indCellHost::Setting::Port), 3);
    EXPECT_TRUE(port.state & cmcCellObj::kChecked);
    EXPECT_EQ(windows.Count(kEvCommandStates), 1);
    cmcCellObj other = Cell(CT_Null, CL_Menu_Port_Com, 2);
    // A port cell for another number stays unchecked while port 3 is set.
    indActiveCell::Activate(other, 0);
    EXPECT_FALSE(other.state & cmcCellObj::kChecked);

    cmcCellObj sheet = Cell(CT_Null, CallSheet, 0);
    sheet.label = "GI_Sheet_Common";
    // A sheet cell opens the sheet named by its label.
    indActiveCell::Activate(sheet, cmcCellCapsule::kKeyEnterAlt);
    EXPECT_EQ(host.calls.back(), "sheet GI_Sheet_Common");
}

TEST_F(Handler, RecentFileEntriesShowTheirNameOrHide) {
    host.recent = {"/home/u/one.icf"};
    cmcCellObj first = Cell(CT_Null, CL_Menu_File_Recent, 0);
    cmcCellCapsule cap;
    cap.cell = &first;
    // Entry 0 shows the first recent file behind "&1 " and is given a caption.
    indActiveCell::Serve(cap, false);
    EXPECT_EQ(cap.displayText, "&1 /home/u/one.icf");
    EXPECT_TRUE(first.state & cmcCellObj::kHasCaption);
    cmcCellObj second = Cell(CT_Null, CL_Menu_File_Recent, 1);
    // There is no second recent file, so this entry is disabled and hidden.
    indActiveCell::Activate(second, 0);
    EXPECT_TRUE(second.state & cmcCellObj::kDisabled);
    EXPECT_TRUE(second.state & cmcCellObj::kHidden);
}

TEST_F(Handler, EveryKeyOfTheCellModelHasHandlingOrIsADoNothingKey) {
    // Without a document too: nothing claims to be unknown, nothing crashes.
    indActiveCell::SetHost(nullptr);
    // The loop includes CL_Count itself. "*Yet*" in a cell's text marks a key with no handling.
    for (int32_t key = 0; key <= CL_Count; ++key) {
        const Served s = Key(CT_Null, key, 0, 0);
        EXPECT_EQ(s.text.find("*Yet*"), std::string::npos) << cmcCellNames::KeyName(key);
    }
}

TEST_F(Handler, HelpOpensTheContextOfTheCellsTopic) {
    Populate();
    Command(CT_Null, CL_SetM_SqlLev, 0, CL_PMenu_Help);
    // For an ordinary cell the help context is 1000 plus the key number.
    EXPECT_EQ(host.helpContext, 1000 + CL_SetM_SqlLev);
    // A key assignment's help is the topic of the function assigned to it.
    wa::Put16(Image(), 847, 2);
    Command(CT_Null, CL_KDisp_Key_Conv_P0, 0, CL_PMenu_Help);
    EXPECT_EQ(host.helpContext, 2002);
}

TEST_F(Handler, MarkQueryAnswersTheMarksOfACellOffScreen) {
    Populate();
    // List 0 is what the main window reports, and the off-screen query reads its entries.
    windows.listNumber = 0;
    indChRecord r;
    ASSERT_TRUE(r.Load(Image(), kKindListEntry, 0, {}));
    r.SetText(indField::Name, "");
    r.Store(Image());
    // bit3 marks an entry whose name is empty; it clears once the entry has a name.
    EXPECT_TRUE(indActiveCell::MarkQuery(CT_MchOp, CL_MchOp_Text, 0).bit3);
    r.SetText(indField::Name, "NAME");
    r.Store(Image());
    EXPECT_FALSE(indActiveCell::MarkQuery(CT_MchOp, CL_MchOp_Text, 0).bit3);
}

// ---- channel operations ---------------------------------------------------------------------

TEST_F(Handler, CopyAndPasteAChannelOverAnother) {
    testsupport::MessageScript script("ok");
    Populate();
    ShowSystem('C');
    // Makes sure channels 0 to 2 exist, with frequencies 12500 apart.
    for (int i = wa::ListCount(Image(), 3); i < 3; ++i)
        modeltest::AddChannel(Image(), 2, "X" + std::to_string(i), 450000000 + 12500 * i);
    Command(CT_Mch, CL_Mch_Text, 0, CL_PMenu_Copy);
    EXPECT_TRUE(cmcClipCh::Instance().CanTake(kKindChannel17));
    // Pasting over a channel in use asks first, and the script's "ok" accepts.
    Command(CT_Mch, CL_Mch_Text, 2, CL_PMenu_Paste);
    indChRecord a, b;
    ASSERT_TRUE(a.Load(Image(), kKindChannel17, 0, {2, 2, 0}));
    ASSERT_TRUE(b.Load(Image(), kKindChannel17, 2, {2, 2, 0}));
    EXPECT_EQ(a.Text(indField::Name), b.Text(indField::Name));
    EXPECT_EQ(a.Get(indField::FreqR), b.Get(indField::FreqR));
    // Only the first 20 characters of the message are compared.
    EXPECT_TRUE(Logged(script, Text("GI_AppMess_Conv_Overwrite").substr(0, 20)));
    bool status = false;
    for (const auto& e : windows.events)
        status = status || (e.number == kEvStatusText && e.Text() == Text("GI_AppMess_S_Paste"));
    EXPECT_TRUE(status);
}

TEST_F(Handler, PasteOnTheNewRowOfAFullListIsRefused) {
    testsupport::MessageScript script;
    ShowSystem('C');
    // 249 channels fill the list, so row 249 is the new row.
    for (int i = 0; i < 249; ++i) modeltest::AddChannel(Image(), 2, "C", 450000000);
    Command(CT_Mch, CL_Mch_Text, 0, CL_PMenu_Copy);
    cmcEeprom before;
    before.Assign(Image());
    Command(CT_Mch, CL_Mch_Text, 249, CL_PMenu_Paste);
    EXPECT_TRUE(before.Equal(Image()));
    EXPECT_TRUE(Logged(script, Text("GI_AppMess_ChErr_Overflow")));
}

TEST_F(Handler, InsertThatNoLongerFitsLeavesTheImageByteForByte) {
    testsupport::MessageScript script;
    // Passport channels full of talk groups until the radio's memory is nearly used up.
    for (int c = 0; c < 16; ++c) {
        const int index = modeltest::AddChannel(Image(), 0, "P" + std::to_string(c), 451000000);
        modeltest::AddTalkGroups(Image(), 0, index, 250);
        cmcEeprom trial;
        trial.Assign(Image());
        // Packing is tried on a copy, so a failed pack leaves Image() as it was.
        if (!memmap::Pack(trial)) {
            // Back off talk groups of this channel until it fits exactly.
            int groups = 250;
            while (groups > 0) {
                --groups;
                // Lowers the channel's talk-group count byte one step at a time until the packed
                // image fits, which leaves memory as full as it can be.
                Image().SetByte(wa::RecordAddress(0, index) + rec::kTrunk, uint8_t(groups));
                trial.Assign(Image());
                if (memmap::Pack(trial)) break;
            }
            // Stops adding channels once one of them had to be trimmed.
            break;
        }
    }
    ASSERT_TRUE(memmap::Pack(Image()));
    // Insert a talk group into the last channel's window: the memory check sees that it no
    // longer fits.
    const int last = wa::ListCount(Image(), 1) - 1;
    windows.sheetLetter = 'P';
    windows.channel = last;
    windows.listNumber = wa::kListTalkGroups;
    // The talk-group list gets the last channel's count, as that channel's window would have it.
    wa::SetListCount(Image(), wa::kListTalkGroups, wa::TalkGroups(Image(), 0, last));
    // MemoryCheck confirms that one more talk group cannot fit before the command runs.
    EXPECT_FALSE(MemoryCheck(Image(), CT_TalkGrp, 0));
    cmcEeprom before;
    before.Assign(Image());
    Command(CT_TalkGrp, CL_Grp_Tag, 0, CL_PMenu_Insert);
    // On failure, the number of differing bytes is shown.
    EXPECT_TRUE(before.Equal(Image())) << Differences(before, Image()).size() << " bytes differ";
    EXPECT_TRUE(Logged(script, Text("GI_AppMess_ChErr_Overflow")));
}

TEST_F(Handler, PasteOfAChannelThatNoLongerFitsIsRolledBack) {
    testsupport::MessageScript script;
    ShowSystem('P');
    for (int c = 0; c < 16; ++c) {
        cmcEeprom trial;
        trial.Assign(Image());
        // Channels are added to a copy, and the copy is kept only while it packs, so Image() ends
        // with memory full.
        const int index = modeltest::AddChannel(trial, 0, "P", 451000000);
        modeltest::AddTalkGroups(trial, 0, index, 250);
        if (!memmap::Pack(trial)) break;
        Image().Assign(trial);
    }
    ASSERT_TRUE(memmap::Pack(Image()));
    const int count = wa::ListCount(Image(), 1);
    Command(CT_Mch, CL_Mch_Text, 0, CL_PMenu_Copy);
    cmcEeprom before;
    before.Assign(Image());
    // The pasted channel needs space that is not left anywhere. The paste is undone, the image
    // stays unchanged, and one reselect event is sent.
    Command(CT_Mch, CL_Mch_Text, count, CL_PMenu_Paste);
    EXPECT_TRUE(before.Equal(Image()));
    EXPECT_TRUE(Logged(script, Text("GI_AppMess_ChErr_Overflow")));
    EXPECT_EQ(windows.Count(kEvReselect), 1);
}

TEST_F(Handler, CarryDownOfListEntry3SwapsTheReferencesTo3And4) {
    for (int i = 0; i < 6; ++i)
        modeltest::AddChannel(Image(), 2, "C" + std::to_string(i), 450000000);
    // Channels 0 and 1 refer to list positions 3 and 4; channel 2 to none.
    Image().SetByte(wa::RecordAddress(2, 0) + 10, 3);
    Image().SetByte(wa::RecordAddress(2, 1) + 10, 4);
    Image().SetByte(wa::RecordAddress(2, 2) + 10, 255);
    // Byte 832 holds the priority channel's list position, here 3.
    Image().SetByte(832, 3);
    const wa::ListEntry e3 = wa::Entry(Image(), 3), e4 = wa::Entry(Image(), 4);
    windows.listNumber = 0;
    // Carry Down of row 3 swaps list entries 3 and 4, along with every reference to them.
    Command(CT_MchOp, CL_MchOp_Text, 3, CL_PMenu_CarryDown);
    EXPECT_EQ(Image().GetByte(wa::RecordAddress(2, 0) + 10), 4);
    EXPECT_EQ(Image().GetByte(wa::RecordAddress(2, 1) + 10), 3);
    EXPECT_EQ(Image().GetByte(wa::RecordAddress(2, 2) + 10), 255);
    EXPECT_EQ(wa::Entry(Image(), 4).index, e3.index);
    EXPECT_EQ(wa::Entry(Image(), 3).index, e4.index);
    EXPECT_EQ(Image().GetByte(832), 4) << "the priority channel moved with its entry";
    // Carry Up of the first valid row does nothing.
    cmcEeprom before;
    before.Assign(Image());
    // Row 0 has nothing above it, so Carry Up does nothing.
    Command(CT_MchOp, CL_MchOp_Text, 0, CL_PMenu_CarryUp);
    EXPECT_TRUE(before.Equal(Image()));
}

TEST_F(Handler, DeletingThePriorityChannelIsRefused) {
    testsupport::MessageScript script("ok,ok");
    ShowSystem('C');
    for (int i = 0; i < 5; ++i)
        modeltest::AddChannel(Image(), 2, "C" + std::to_string(i), 450000000);
    // Makes channel 2 the priority channel.
    Image().SetByte(832, static_cast<uint8_t>(wa::Find(Image(), wa::kCodeConv, 2)));
    ASSERT_TRUE(memmap::Pack(Image()));
    cmcEeprom before;
    before.Assign(Image());
    // Deleting rows 1 to 3 would remove the priority channel, so the whole delete is refused.
    Command(CT_Mch, CL_Mch_Text, 1, CL_PMenu_Delete, 1, 3);
    EXPECT_TRUE(before.Equal(Image()));
    EXPECT_TRUE(Logged(script, Text("GI_AppMess_ChErr_DelPrio")));
    // Without the priority channel in the range the entries go.
    Command(CT_Mch, CL_Mch_Text, 3, CL_PMenu_Delete, 3, 4);
    EXPECT_EQ(wa::ListCount(Image(), 3), 3);
    EXPECT_EQ(wa::ListCount(Image(), 0), 3);
    EXPECT_EQ(windows.Count(kEvRemoveRow), 2);
    // Channel 2 lies before the deleted rows, so the priority byte still points at it.
    EXPECT_EQ(Image().GetByte(832), wa::Find(Image(), wa::kCodeConv, 2));
}

TEST_F(Handler, InsertIntoAFullListStopsAtTheFirstRowThatDoesNotFit) {
    testsupport::MessageScript script;
    // Eight encoders and no decoders.
    modeltest::AddEntries(Image(), 8, 0, 0);
    windows.listNumber = wa::kListEncoders;
    // Rows 2 to 5 ask for four new rows, but the encoder list holds only 10. Two rows go in, and
    // then the overflow message is shown.
    Command(CT_DTMF_Enc, CL_DtmfEn_Text, 2, CL_PMenu_Insert, 2, 5);
    EXPECT_EQ(wa::ListCount(Image(), wa::kListEncoders), 10);
    EXPECT_EQ(windows.Count(kEvInsertRow), 2);
    EXPECT_TRUE(Logged(script, Text("GI_AppMess_ChErr_Overflow")));
    // The inserted rows are cleared with the encoder defaults; the old entry 2 moved to 4.
    indChRecord r;
    ASSERT_TRUE(r.Load(Image(), kKindEncoder, 2, {}));
    EXPECT_FALSE(r.Identity());
    // A cleared encoder row has no identity and gets a PTT delay of 100.
    EXPECT_EQ(r.Get(indField::EncPttDly), 100u);
    ASSERT_TRUE(r.Load(Image(), kKindEncoder, 4, {}));
    // The old entries move down by the two inserted rows.
    EXPECT_EQ(r.Text(indField::EncName).substr(0, 2), "E2");
}

TEST_F(Handler, PopupEntriesAreJudgedOnTheCellThatOpenedTheMenu) {
    Populate();
    ShowSystem('C');
    const int count = wa::ListCount(Image(), 3);
    cmcCellObj owner = Cell(CT_Mch, CL_Mch_Text, count);  // the new row
    cmcCellCapsule ownerCap;
    ownerCap.cell = &owner;
    auto state = [&](int32_t entryKey) {
        cmcCellObj entry = Cell(CT_PopupMenu, entryKey, 0);
        cmcCellCapsule cap;
        cap.cell = &entry;
        // answerSource sends the entry's questions to the cell that owns the menu.
        cap.answerSource = &ownerCap;
        indActiveCell::Serve(cap, false);
        return (entry.state & cmcCellObj::kDisabled) != 0;
    };
    cmcClipCh::Instance().Clear();
    // On the new row, with an empty clipboard, copy, delete and paste are all disabled.
    EXPECT_TRUE(state(CL_PMenu_Copy));
    EXPECT_TRUE(state(CL_PMenu_Delete));
    EXPECT_TRUE(state(CL_PMenu_Paste));
    // argument is the row. Row 0 is a real channel, so it can be copied but not carried up.
    owner.argument = 0;
    EXPECT_FALSE(state(CL_PMenu_Copy));
    EXPECT_TRUE(state(CL_PMenu_CarryUp));
    Command(CT_Mch, CL_Mch_Text, 0, CL_PMenu_Copy);
    // Once a channel is on the clipboard, paste is enabled.
    EXPECT_FALSE(state(CL_PMenu_Paste));
}

TEST_F(Handler, CarryOfEncoderEntriesRenumbersChannelsAndDecoderResponses) {
    modeltest::AddEntries(Image(), 4, 2, 0);
    const int ch = modeltest::AddChannel(Image(), 2, "C", 450000000);
    // Offset 15 of a channel record holds its encoder number.
    Image().SetByte(wa::RecordAddress(2, ch) + 15, 1);         // channel -> encoder 1
    Image().SetByte(wa::kDecoders + 4, 2);                     // decoder 0 responds with encoder 2
    Image().SetByte(wa::kDecoders + wa::kDecoderSize + 5, 3);  // decoder 1 with encoder 3
    windows.listNumber = wa::kListEncoders;
    // Encoders 1 and 2 move down one row, encoder 3 comes up to 1.
    const Served s = Command(CT_DTMF_Enc, CL_DtmfEn_Text, 1, CL_PMenu_CarryDown, 1, 2);
    EXPECT_EQ(Image().GetByte(wa::RecordAddress(2, ch) + 15), 2);
    EXPECT_EQ(Image().GetByte(wa::kDecoders + 4), 3);
    EXPECT_EQ(Image().GetByte(wa::kDecoders + wa::kDecoderSize + 5), 1);
    indChRecord r;
    ASSERT_TRUE(r.Load(Image(), kKindEncoder, 1, {}));
    EXPECT_EQ(r.Text(indField::EncName).substr(0, 2), "E3");
    ASSERT_TRUE(r.Load(Image(), kKindEncoder, 3, {}));
    EXPECT_EQ(r.Text(indField::EncName).substr(0, 2), "E2");
    // The selection follows the moved rows to 2 and 3.
    EXPECT_TRUE(s.newSelection.set);
    EXPECT_EQ(s.newSelection.first, 2);
    EXPECT_EQ(s.newSelection.last, 3);
}

TEST_F(Handler, DeletedSecondSpecialChannelHandsItsStatusToTheNextEntry) {
    testsupport::MessageScript script("ok");
    ShowSystem('C');
    for (int i = 0; i < 4; ++i)
        modeltest::AddChannel(Image(), 2, "C" + std::to_string(i), 450000000);
    // Only byte 833 holds a channel; 832, 910 and 911 are set to none (255).
    Image().SetByte(832, 255);
    Image().SetByte(833, static_cast<uint8_t>(wa::Find(Image(), wa::kCodeConv, 1)));
    Image().SetByte(910, 255);
    Image().SetByte(911, 255);
    // Deleting channel 1 passes byte 833 on to the entry that moves into position 1, channel C2.
    Command(CT_Mch, CL_Mch_Text, 1, CL_PMenu_Delete);
    ASSERT_EQ(wa::ListCount(Image(), 3), 3);
    indChRecord r;
    ASSERT_TRUE(r.Load(Image(), kKindChannel17, 1, {2, 2, 0}));
    EXPECT_EQ(r.Text(indField::Name).substr(0, 2), "C2");
    EXPECT_EQ(Image().GetByte(833), wa::Find(Image(), wa::kCodeConv, 1));
}

TEST_F(Handler, ClearAsksFirstAndLeavesClearedEntriesWithTheirDefaults) {
    modeltest::AddEntries(Image(), 0, 3, 0);
    windows.listNumber = wa::kListDecoders;
    {
        // Answering "cancel" to the question leaves the image unchanged.
        testsupport::MessageScript script("cancel");
        cmcEeprom before;
        before.Assign(Image());
        Command(CT_DTMF_Dec, CL_DtmfDe_Text, 1, CL_PMenu_Clear);
        EXPECT_TRUE(before.Equal(Image()));
    }
    testsupport::MessageScript script("ok");
    Command(CT_DTMF_Dec, CL_DtmfDe_Text, 1, CL_PMenu_Clear);
    indChRecord r;
    ASSERT_TRUE(r.Load(Image(), kKindDecoder, 1, {}));
    EXPECT_FALSE(r.Identity());
    // A cleared decoder gets an idle time of 5000 and 255 in DecResP.
    EXPECT_EQ(r.Get(indField::DecIdle), 5000u);
    EXPECT_EQ(r.Get(indField::DecResP), 255u);
    ASSERT_TRUE(r.Load(Image(), kKindDecoder, 2, {}));
    EXPECT_TRUE(r.Identity()) << "only the row itself is cleared";
}

TEST_F(Handler, CloneInformationComesFromTheIdentificationRecord) {
    // A 66-byte identification record: the comment at offset 2, the revision at 34, flags at 48,
    // the ESN as hexadecimal text at 54 and a checksum at 62.
    host.info.assign(66, 0);
    const std::string comment = "FLEET 7";
    std::copy(comment.begin(), comment.end(), host.info.begin() + 2);
    host.info[34] = 0x12;
    host.info[48] = 0x01 | 0x04;
    host.info[49] = 1;
    const std::string esn = "0001E240", sum = "BEEF";
    std::copy(esn.begin(), esn.end(), host.info.begin() + 54);
    std::copy(sum.begin(), sum.end(), host.info.begin() + 62);
    EXPECT_EQ(Key(CT_Null, CL_CloneInfo_Model, 0, 0).text, GTex().GetText("GI_AppInd_Model", 1));
    // 0x12 at offset 34 reads as revision "1.2", one nibble per digit.
    EXPECT_EQ(Key(CT_Null, CL_CloneInfo_Revision, 0, 0).text, "1.2");
    EXPECT_EQ(Key(CT_Null, CL_CloneInfo_Comment1, 0, 0).text, "FLEET 7");
    EXPECT_EQ(Key(CT_Null, CL_CloneInfo_Option, 0, 0).text,
              GTex().GetText("GI_Mess_CloneInfo_Opt_Ut103"));
    EXPECT_EQ(Key(CT_Null, CL_CloneInfo_OverVolt, 0, 0).text,
              GTex().GetText("GI_Mess_CloneInfo_OverVolt"));
    // "0001E240" read as hexadecimal is 123456. The serial 57920 is the low four digits, 0xE240.
    EXPECT_EQ(Key(CT_Null, CL_CloneInfo_Esn, 0, 0).text, "123456");
    EXPECT_EQ(Key(CT_Null, CL_CloneInfo_Serial, 0, 0).text, "57920");
    // The checksum is shown as "$" followed by its four hexadecimal characters.
    EXPECT_EQ(Key(CT_Null, CL_CloneInfo_CheckSum, 0, 0).text, "$BEEF");
    host.info[55] = 'x';  // not a hexadecimal number
    // A single non-hexadecimal character makes the ESN show the no-number text instead.
    EXPECT_EQ(Key(CT_Null, CL_CloneInfo_Esn, 0, 0).text,
              GTex().GetText("GI_Mess_CloneInfo_NoNumber"));
}

TEST_F(Handler, TypingIntoTheNewRowOfAnyListCreatesItsEntry) {
    Populate();
    modeltest::AddEntries(Image(), 2, 2, 2);
    windows.sheetLetter = 'P';
    windows.channel = 0;
    // Talk groups of Passport channel 0 are on show, so that list is sized from the channel's own
    // count.
    wa::SetListCount(Image(), wa::kListTalkGroups, wa::TalkGroups(Image(), 0, 0));
    struct Case {
        int32_t category, key, list;
        int32_t code;
    };
    const Case cases[] = {
        {CT_DTMF_Enc, CL_DtmfEn_Text, wa::kListEncoders, 'A'},
        {CT_DTMF_Dec, CL_DtmfDe_Text, wa::kListDecoders, 'B'},
        {CT_AsidText, CL_Asid_Id, wa::kListStations, '5'},
        {CT_SeedFreq, CL_Seed_Freq, wa::kListSeeds, '4'},
        {CT_TalkGrp, CL_Grp_Tag, wa::kListTalkGroups, 'G'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(cmcCellNames::KeyName(c.key)));
        windows.listNumber = c.list;
        const int count = wa::ListCount(Image(), c.list);
        // Row count is each list's new row.
        const Served s = Key(c.category, c.key, count, c.code);
        EXPECT_EQ(wa::ListCount(Image(), c.list), count + 1);
        EXPECT_NE(s.result, 0);
    }
    // The talk group added through the list also raised the channel's own count.
    EXPECT_EQ(wa::TalkGroups(Image(), 0, 0), wa::ListCount(Image(), wa::kListTalkGroups));
    // A full list refuses the new entry.
    testsupport::MessageScript script;
    windows.listNumber = wa::kListEncoders;
    // 10 is the encoder list's limit, so this makes the list full.
    wa::SetListCount(Image(), wa::kListEncoders, 10);
    cmcEeprom before;
    before.Assign(Image());
    Key(CT_DTMF_Enc, CL_DtmfEn_Text, 10, 'A');
    EXPECT_TRUE(before.Equal(Image()));
    EXPECT_TRUE(Logged(script, Text("GI_AppMess_ChErr_Overflow")));
}
