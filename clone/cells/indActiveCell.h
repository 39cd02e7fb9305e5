#pragma once
// The active cell: the one place where a cell gets its meaning. Every window fills a
// cmcCellCapsule and asks the handler to serve it: the handler produces the cell's display text
// and marks, reacts to a key, carries out a popup-menu command (channel operations, help), takes
// an entered text or a choice, and reads and writes the document's memory image through the
// working record (indChRecord), the codecs (cmcCodec) and the image fields (cmcImageField).
//
// The handler keeps no state between calls. It never calls a window directly: it posts events and
// asks questions through cmcEvMan (numbers below), and for the few things only the main window
// can do (document and clone commands, opening sheets and set windows, help, the title and
// status) it calls the one narrow interface indCellHost, which the editor's main object
// implements and registers with indActiveCell::SetHost. The document (indDocument, clone/model)
// is reached through the host; without a host every data cell shows nothing and changes nothing.
//
// Result byte of Serve and Activate: 0 nothing more to do, 1 the key was consumed (a window was
// asked for, or the key was refused), 2 the sheet is to open its in-place editor on the display
// text with the capsule's editor selection.
//
// Besides the questions below, the record kind of a channel cell asks question 40 (the current
// sheet's first letter, cmcRecordKind.h) and reads ChannelListState() (list mode, set windows).
//
// Two cells need drawing that the capsule cannot carry; the sheet draws them by the served key:
// CL_Misc_QuarterPillar fills the lower three tenths of the cell with grey 0x808080, and
// CL_CannotEdit draws a grey diagonal line across the cell (the handler also marks it read-only).
//
// Change bits reported to the capsule's change callback (with the notify flag): 1 cells with the
// same key and argument, 4 cells with the same key (the list changed), 8 cells with the same
// argument (a record was loaded: the whole row), 0x20 every cell (a setting that decides how
// other cells show).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class cmcCellCapsule;
class cmcCellObj;
class indDocument;

// Events the handler posts or sends, and the questions it asks (cmcEvMan). Parameters as noted;
// "descriptor" is a pointer to an indListDescriptor that is valid while the event is delivered.
enum indCellEvent : uint8_t {
    kEvCommandStates = 2,    // sent: command states changed (the selected port changed)
    kEvAbout = 3,            // posted: show the about box
    kEvStatusText = 4,       // sent: param1 text colour, param2 background colour, data the text
    kEvMenuNoItem = 11,      // posted: param1 the asking view, param2 the menu key, data the entry
    kEvListsChanged = 13,    // posted: the lists changed, sheets reload their rows
    kEvEntryChanged = 16,    // posted: param1 the index of the entry that changed
    kEvInsertRow = 29,       // sent: param1 descriptor, param2 position: insert a row and an entry
    kEvRemoveRow = 30,       // sent: param1 descriptor, param2 position: remove the row and entry
    kEvListNumber = 31,      // question: answer object = the list number the main window shows
    kEvCurrentChannel = 33,  // question: answer object = the index of the current channel
    kEvReselect = 35,  // sent: param1 the position, param2 descriptor: select again after refusal
};

// The list the main window shows: its number (0 to 11, from question 31), first and last index
// and entry count. For a list number outside 0 to 11 the other three are 0.
struct indListDescriptor {
    int32_t list = 0;
    int32_t first = 0;
    int32_t last = 0;  // count - 1, at least 0
    int32_t count = 0;
};

// What the handler needs from the editor's main window. The main object implements it; tests
// provide a recording implementation.
class indCellHost {
  public:
    // Commands carried out on activation of menu and tool-bar cells.
    enum class Command {
        New,           // new document (save question first)
        Open,          // open a document (file dialog)
        Save,          // save under the current name, or ask for one
        SaveAs,        // save under a new name
        PrintCurrent,  // print the current sheet
        PrintAll,      // print all sheets
        OpenRecent,    // open recent file number `argument`
        Exit,          // close the main window
        ToggleToolBar,
        PortUsb,  // the USB port choice
        CloneRead,
        CloneWrite,
        CloneInfo,
        ModelType,     // switch the model type to `argument` (0 or 1)
        HelpContents,  // open the help file at its contents
    };
    // Settings the menu cells show and change.
    enum class Setting {
        FontSize,        // the font-size setting
        ToolBarVisible,  // 1 while the tool bar shows (read only)
        Port,            // the selected serial port number
        Speed,           // the speed setting (0 or 1)
        ModelType,       // 0 or 1 (read only; switched with Command::ModelType)
    };
    // Windows a channel cell opens on activation, for the channel `index` of the current system.
    enum class SetWindow {
        Repeaters,   // the repeater choice of an LTR channel (CL_Mch_Rpt)
        TalkGroups,  // the talk-group window (CL_Mch_TlkGrp, CL_Mch_LTR_TlkGrp)
        BlackList,   // the black-list window (CL_Mch_AsidBlackList)
    };

    virtual ~indCellHost() = default;

    // The document whose working image the cells edit.
    virtual indDocument& Document() = 0;

    virtual void RunCommand(Command command, int32_t argument) = 0;
    // Whether there is a current sheet that can print (Print Current is disabled otherwise).
    virtual bool CanPrintCurrent() const = 0;
    // Recent file n (0 first); empty when there is none.
    virtual std::string RecentFile(int n) const = 0;
    virtual int32_t GetSetting(Setting setting) const = 0;
    virtual void SetSetting(Setting setting, int32_t value) = 0;

    // Opens the sheet named by a sheet key (the label of a CallSheet cell).
    virtual void OpenSheet(std::string_view name) = 0;
    virtual void OpenSetWindow(SetWindow window, int32_t channelIndex) = 0;
    // Shows the help file (a path) at a context number in a pop-up window.
    virtual void ShowHelp(const std::string& helpFile, int32_t context) = 0;
    // The title and status line may have changed.
    virtual void RefreshTitleAndStatus() = 0;
    // The first 66 bytes of the last good identification record (empty before any).
    virtual std::vector<uint8_t> CloneInfoRecord() const = 0;
};

// A host that opens, runs and shows nothing, for documents outside the editor: the command-line
// tool, checks and compares over files, tests and benchmarks. A subclass gives the document.
class indQuietHost : public indCellHost {
  public:
    void RunCommand(Command, int32_t) override {}
    bool CanPrintCurrent() const override { return false; }
    std::string RecentFile(int) const override { return {}; }
    int32_t GetSetting(Setting) const override { return 0; }
    void SetSetting(Setting, int32_t) override {}
    void OpenSheet(std::string_view) override {}
    void OpenSetWindow(SetWindow, int32_t) override {}
    void ShowHelp(const std::string&, int32_t) override {}
    void RefreshTitleAndStatus() override {}
    std::vector<uint8_t> CloneInfoRecord() const override { return {}; }
};

class indActiveCell {
  public:
    static constexpr uint8_t kResultNone = 0;
    static constexpr uint8_t kResultConsumed = 1;
    static constexpr uint8_t kResultEditor = 2;

    // Serves one capsule. With the notify flag the change bits go to the capsule's change
    // callback after the call.
    static uint8_t Serve(cmcCellCapsule& capsule, bool notify);
    // Serves a capsule made for the cell with the key code (13 for menu entries and tool
    // buttons), not interactive.
    static uint8_t Activate(cmcCellObj& cell, int32_t keyCode);

    // Marks of a cell that is not on screen: result bits 3 and 2 of serving it.
    struct Marks {
        bool bit3 = false;
        bool bit2 = false;
    };
    static Marks MarkQuery(int32_t category, int32_t key, int32_t argument);

    // Removes or inserts one entry of a record kind at a position of a list of count entries in
    // the document's working image, moving the later entries. The channel operations call them
    // themselves before they send events 30 and 29, so a view handles those events by removing
    // or inserting its row only; the functions are public for other callers (the repeater-data
    // and set windows). Return the change bits (0x20).
    static uint32_t RemoveEntry(int kind, int position, int count);
    static uint32_t InsertEntry(int kind, int position, int count);

    // The main window registers itself; nullptr unregisters.
    static void SetHost(indCellHost* host);
    static indCellHost* Host();
};
