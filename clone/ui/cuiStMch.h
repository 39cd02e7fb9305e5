#pragma once
// The channel sheet (link class St_Mch): a sheet whose rows follow one list of the working
// image. The parameter names the list: a letter and the list number ("P 1" the Passport
// channels, "G 8" the talk groups of the channel whose set window is open, "R 9" its repeaters,
// "B 11" its black list, "S 5" seed frequencies, ...). Differences from a plain sheet:
//   - ":(LoopFrom)" without a count repeats the loop body by the list: entry count + 1 rows for
//     lists that take new entries (the last row is the new-entry row, not line-selectable),
//     the entry count for "O", the count of list 6 / 7 for "X" / "Y", the length of the channel
//     list for "Z";
//   - ":(Only_Print N)" skips the next N lines unless a set window's channel is being shown;
//   - SelectON and SelectOFF have no effect;
//   - slots for 266 rows are prepared, each a copy of the row above one argument further, so
//     rows are added and removed without parsing when the handler inserts or removes entries
//     (events 29 and 30, and 34 and 35 with a row count and list number);
//   - columns of keys the letter's system does not use are hidden (width 0, not selectable),
//     together with the spacer column to their left;
//   - the talk-around popup (GI_Sheet_Sel_TlkArd) lists named channels: each row's channel-list
//     positions move forward to the next channel whose name does not start with a blank, and
//     the rows end where no further named channel is found.
#include <string>
#include <vector>

#include "clone/ui/cuiSheet.h"

class cmcEeprom;
struct cmcEvent;

class cuiStMch : public cuiSheet {
  public:
    static constexpr int kPreparedRows = 266;
    // Events of the channel sheet: add (34) and remove (35) rows; param1 the number of rows
    // (0 meaning 1), param2 the list number.
    static constexpr uint8_t kEvAddRows = 34;
    static constexpr uint8_t kEvRemoveRows = 35;

    // Makes St_Mch links build channel sheets (idempotent).
    static void Register();

    cuiStMch(QWidget* container, const cmcCellCapsule* parentCapsule, int32_t initialKey,
             int32_t initialArgument, cmcGTex& table, const std::string& sheetKey,
             const std::vector<QIcon>* images);
    ~cuiStMch() override;

    void SetParameter(const std::string& parameter) override;
    void Directive(std::string_view directive) override;
    // In a set window the title names the channel (" <title> (<system> - CH:<n>)", yellow).
    void StyleItem(std::string_view item) override;
    void ParseRows() override;
    void Layout() override;
    void BeginRow(int row) override;
    std::string PrintTitle() override;
    bool IsPrintable() override;

    char Letter() const { return m_letter; }
    int ListNumber() const { return m_list; }
    int EntryCount() const { return m_entryCount; }
    int Channel() const { return m_channel; }
    int FirstLoopRow() const { return m_firstLoopRow; }
    // How often the sheet was laid out (rows come and go without a new layout).
    int Layouts() const { return m_layouts; }

    // Adds rows at the end (the new-entry row moves down).
    void AddRows(int count);
    // Removes rows at the end (count 0 meaning 1). With jump (event 35) the current row moves up
    // by one for each row, then the cursor goes to the cell of the current cell's category and
    // key with the argument one below (count 0) or the same argument (count above 0).
    void RemoveRows(int count, bool jump);
    // The first channel-list position from `from` on (at most 249) whose channel's name does not
    // start with a blank; 249 when there is none.
    static int NextNamedChannel(const cmcEeprom* image, int from);
    // Whether the channel at a channel-list position has a name that does not start with a blank.
    static bool NamedChannel(const cmcEeprom* image, int position);

    // The keys whose columns a letter hides; ltr tells the talk-group sheet which set to use.
    static bool HiddenKey(char letter, bool ltr, int32_t key);

    // The channel a set window shows (-1: none); its sheets take their channel from here.
    static void SetWindowChannel(int channel, int system);
    static int WindowChannel();
    static int WindowSystem();

  private:
    static void OnMchEvent(void* self, const cmcEvent& e);
    bool TakesListEvent(int list) const;
    void HideColumns();
    int ComputeEntryCount() const;
    bool TalkAroundSheet() const { return m_sheetKey == "GI_Sheet_Sel_TlkArd"; }
    void MoveToNamedChannels(int row);
    void EndTalkAroundRows();
    bool JumpTo(int32_t category, int32_t key, int32_t argument);

    char m_letter = 0;
    int m_list = -1;
    int m_entryCount = 0;
    int m_channel = 0;
    int m_firstLoopRow = -1;
    int m_shownRows = 0;
    int m_layouts = 0;
    int m_loopRows = 0;          // rows the count-less loop produced
    bool m_newEntryRow = false;  // the last loop row is the new-entry row
};
