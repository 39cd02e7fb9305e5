#pragma once
// The editor's main window object: builds the menu, tool bar, tree pane, sheet pane and status
// bar into the program's main form, owns the document being edited and the clone manager, runs
// the 50 ms periodic task, opens sheets by sheet link (remembering where the user was in each)
// and carries out the document, clone, port, view, model and help commands that the cell handler
// hands it.
//
// Life cycle:
//   cuiMain main(prefix, capacity, settings);   overlay and help tables named, clone manager made
//   main.BuildUI(form, treeImages, barImages);  initial file, menu, tool bar, tree, status bar,
//                                               self check, periodic task started
//   ... form closes: QueryClose() decides and stores the placement and tree width ...
//
// Sheets are opened by sheet link ("[St_Mch]GI_Sheet_Mch,P 1"): selecting a tree node sends its
// cell a capsule with key code 13; the cell handler serves the CallSheet cell by calling the host
// operation OpenSheet(link), which is OpenSheetLink. When no sheet is shown, the periodic task
// reopens the tree's selected sheet. While a sheet is shown the main window answers the
// handler's questions 31 (list number), 33 (current channel) and 40 (system letter) from it.
//
// For tests that walk every sheet (on the offscreen platform), with the text tables and the event
// manager registered:
//   cuiSettings settings;  QMainWindow form;
//   cuiMain main("PGQ58LM", indDocument::kImageSize, settings);
//   main.BuildUI(form, {}, {});   // image lists may be empty
//   for (const std::string& link : main.TreeLinks()) { main.OpenSheetLink(link);
//                                                      ASSERT_EQ(main.CurrentLink(), link); }
//   main.RunPeriodicStep();   // one step of the periodic task, without waiting for the timer
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "clone/cells/indActiveCell.h"
#include "clone/link/cmcTask.h"
#include "clone/model/indDocument.h"
#include "clone/model/indSafeWrite.h"

class QMainWindow;
class QWidget;
#include <QFrame>
class QSplitter;
class QLabel;
class cmcEvMan;
struct cmcEvent;
class cmcCellObj;
class cmcCellCapsule;
class indCloneMan;
class indCloneSeq;
class cuiMenu;
class cuiToolBar;
class cuiTree;
class cuiSheet;
class cuiStatusPanel;
class cuiProgressWindow;
class cuiPrintSession;
class cuiSetWin;
class cuiSegText;
class cuiCharEdit;
struct cmcEditRequest;
class cuiChannelFiles;
class cuiUndo;
struct cmcCloneJob;
class cuiCompare;
struct indDifference;

// The settings the editor reads and changes; the program's settings store fills it before the
// user interface is built and takes it back when the main window closes.
struct cuiSettings {
    int ComPort = 1;  // 1 to 256
    int ComSpeedHigh = 0;
    int ClonePwd = 604182;  // 0 to 999999
    std::string CurrentDirectory;
    std::vector<std::string> Recent;  // most recent first, at most ten
    int FontSizePercentage = 100;
    bool ToolbarVisible = true;
    int SplitterV = 200;  // tree pane width
    int ModelType = 0;    // model designation
    // Placement of the main window (its normal geometry), stored when it closes.
    int WinLeft = 0, WinTop = 0, WinWidth = 800, WinHeight = 600;
    bool PasswordEntered = false;  // a valid password was accepted in the dialog
    // The clone write's safe-write steps (settings group "Safe Write").
    safewrite::Steps SafeWrite;
};

// Where the user was in a sheet: one entry per distinct sheet link.
struct cuiSheetPosition {
    std::string link;
    int col = 0, row = 0, leftCol = 0, topRow = 0;
};

class cuiMain : public QObject, public indCellHost {
    Q_OBJECT
  public:
    static constexpr int kPeriod = 50;                // periodic task, ms
    static constexpr int kWarningDelay = 250;         // warning refresh after an edit, ms
    static constexpr int kSplitterMin = 8;            // narrowest tree pane
    static constexpr int32_t kMinCapacity = 3385430;  // self check

    // prefix: the overlay prefix ("PGQ58LM"); the tables are <program folder>/<prefix>.OVL and
    // <prefix>HELP.OVL. capacity: the memory image size in bytes.
    cuiMain(const std::string& prefix, int32_t capacity, cuiSettings& settings);
    ~cuiMain() override;

    // Builds the user interface into the form (its menu bar, a tool bar, the central splitter
    // with tree and sheet panes, the status bar) and starts the periodic task.
    void BuildUI(QMainWindow& form, std::vector<QIcon> treeImages, std::vector<QIcon> barImages);
    // Where the initial files are read from; empty: beside the program, else where the program's
    // run-time files are installed (DataFolder).
    std::string initialFolder;
    // The folder with the program's run-time files (overlays, initial files, help): the
    // program's own folder when the overlay lies there, else <prefix>/share/pgq58lm beside the
    // installed program's bin folder.
    static std::string DataFolder(const std::string& prefix);
    // Opens a file given on the command line as if chosen in the Open dialog.
    void OpenFromCommandLine(const std::string& path);

    // --- sheets -----------------------------------------------------------------------------
    // Closes the current sheet and opens the one named by link (restoring its position when the
    // history holds this link). False when the link names no sheet.
    bool OpenSheetLink(const std::string& link);
    void CloseSheet();
    cuiSheet* CurrentSheet() const { return m_sheet.get(); }
    std::string CurrentLink() const;  // empty when no sheet is shown
    const std::vector<cuiSheetPosition>& History() const { return m_history; }
    // Reopens the current sheet at the same cell and scroll position (font size change).
    void ReopenSheet();
    // The sheet links of every tree node, in tree order (nodes without a link left out).
    std::vector<std::string> TreeLinks() const;

    // --- periodic task ----------------------------------------------------------------------
    // One step: reopen a sheet when none is shown; run the warning check once the refresh delay
    // has run out. The task calls it every 50 ms.
    void RunPeriodicStep();
    // (Re)starts the 250 ms warning refresh (after an edit).
    void StartWarningRefresh();
    // Runs the warning check now: marks the tree, returns the number of errors.
    virtual int RunWarningCheck();

    // --- document ---------------------------------------------------------------------------
    indDocument& Document() override { return m_doc; }
    // The document's path; empty while untitled.
    const std::string& DocumentPath() const { return m_doc.Name(); }
    bool Modified() const;
    // Re-evaluates the modified flag and refreshes the title when it changed.
    void CheckModified();
    std::string Title() const;  // "<file name> - <application title>"

    bool CmdNew();
    bool CmdOpen();                             // with the file dialog
    bool CmdOpenPath(const std::string& path);  // as if chosen in the dialog
    bool CmdSave();
    bool CmdSaveAs();
    bool CmdOpenRecent(int position);
    // File > Compare with...: the differences against another clone file in a window of their
    // own; a double click on one opens its sheet at that cell.
    bool CmdCompareWith();
    bool CmdComparePath(const std::string& path);
    cuiCompare* CompareWindow() const;
    // Opens the sheet of a difference at its cell; false when the cell is not found.
    bool OpenDifference(const indDifference& difference);
    std::function<bool(std::string& path)> compareDialog;

    // --- undo and redo ----------------------------------------------------------------------
    // Edit > Undo and Redo. A step is recorded after every change to the document.
    cuiUndo& UndoHistory() { return *m_undo; }
    // Records the changes since the last step as one step named name; false when there were
    // none (or a set window is open: its work is one step when it closes).
    bool RecordStep(const std::string& name);
    // Asks the save question when the document is modified; false on Cancel (or a failed save).
    bool ConfirmDiscard();
    // Save dialog hook (tests replace it): fills path, false on cancel.
    std::function<bool(std::string& path)> saveDialog;
    std::function<bool(std::string& path)> openDialog;

    // --- cloning ----------------------------------------------------------------------------
    bool CmdCloneRead();
    bool CmdCloneWrite();
    bool CmdCloneInfo();
    bool CloneBusy() const;
    indCloneMan& CloneMan() { return *m_cloneMan; }
    indCloneSeq& CloneSeq() { return *m_cloneSeq; }
    // The progress window while a read or write runs (nullptr otherwise).
    QWidget* ProgressWindow() const;
    // Password dialog hook (tests replace it): true when a password was confirmed.
    std::function<bool()> passwordDialog;
    // Told when a clone sequence has ended (true: it succeeded).
    std::function<void(bool ok)> onCloneDone;
    // The change list before a write (tests answer it): true to write. The default shows the
    // list in its window (Cancel the default button).
    std::function<bool(const std::vector<indDifference>& changes)> changeListDialog;
    // The safe write's backup of the last write (empty when none was taken).
    const std::string& LastBackupPath() const { return m_backupPath; }
    // Channels in use in the four systems.
    int ChannelsInUse() const;
    // The clone information dialog while it is open.
    QWidget* InformationDialog() const { return m_information; }

    // --- printing ---------------------------------------------------------------------------
    // Print Current (all false) or Print All (all true): printer setup, then one sheet per tick
    // of the periodic task. False when no job started (no sheet shown, no printer, cancelled).
    bool StartPrint(bool all);
    // A print preview of the same pages.
    void PrintPreview(bool all);
    cuiPrintSession& PrintSession() { return *m_printSession; }

    // --- other commands ---------------------------------------------------------------------
    void CmdPortDialog();
    // COM numbers the user mapped to device paths (shown in the port dialog).
    std::map<int, std::string> portMap;
    void SetComPort(int port);
    void SetFontSize(int percentage);
    void ToggleToolBar();
    void ChangeModel(int designation);
    void ShowAbout();
    void ShowHelpContents();
    void SetStatus(const std::string& text, uint32_t textColour, uint32_t background);
    std::string StatusText() const;

    // --- window -----------------------------------------------------------------------------
    QMainWindow* Form() const { return m_form; }
    cuiMenu* Menu() const { return m_menu.get(); }
    // File > Import/Export channels and Port > Test cable (owned by this object).
    cuiChannelFiles* ChannelFiles() const { return m_channelFiles; }
    cuiToolBar* ToolBar() const { return m_toolBar.get(); }
    cuiTree* Tree() const { return m_tree.get(); }
    cuiSetWin* OpenedSetWindow() const;
    // The segment text window or character editor a cell asked for (kSegmentEditor requests;
    // CL_CEdit opens the character editor).
    void OpenSegmentEditor(cuiSheet& sheet, cmcCellCapsule& capsule, const cmcEditRequest& request);
    cuiSegText* OpenedSegmentText() const;
    cuiCharEdit* OpenedCharEditor() const;
    QWidget* TreePane() const { return m_leftPanel; }
    QWidget* SheetPane() const { return m_rightPanel; }
    const std::vector<QIcon>& TreeImages() const { return m_treeImages; }
    cuiSettings& Settings() { return m_settings; }
    bool MakerMode() const { return m_makerMode; }
    // Maker mode on: the tree is built again with the nodes only maker mode shows.
    void SetMakerMode(bool on);
    // The close query: false while the main window is disabled or when the user cancels the
    // discard question; on true the placement and tree width are stored in the settings.
    bool QueryClose();
    void RefreshTitle();

    // --- what the cell handler asks of the main window ------------------------------------
    void RunCommand(Command command, int32_t argument) override;
    bool CanPrintCurrent() const override;
    std::string RecentFile(int n) const override;
    int32_t GetSetting(Setting setting) const override;
    void SetSetting(Setting setting, int32_t value) override;
    void OpenSheet(std::string_view link) override;
    void OpenSetWindow(SetWindow window, int32_t channelIndex) override;
    void ShowHelp(const std::string& helpFile, int32_t context) override;
    void RefreshTitleAndStatus() override;
    std::vector<uint8_t> CloneInfoRecord() const override;

    // Serves a capsule through the cell handler (tests may replace it).
    uint8_t Serve(cmcCellCapsule& capsule);
    std::function<uint8_t(cmcCellCapsule&)> serveOverride;

  signals:
    void titleChanged(const QString& title);

  protected:
    // Activating the main window refreshes its title.
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Model hooks.
    virtual void AfterBuild() {}

    // Channels held by a bank (for the bank icons).
    virtual int BankChannels(int bank) const;

  private:
    void AddPrintPreview();
    void BuildTree();
    void CommitEditing();
    bool AskSavePath(std::string& path);
    bool AskOpenPath(std::string& path);
    bool QMessageBoxQuestionOverwrite(const QString& path);
    void AddRecent(std::string path);  // a copy: the list it may come from changes
    void AfterDocumentChange(bool opened);
    bool OpenPath(const std::string& path);
    bool SaveTo(const std::string& path);
    void CloneStarted();
    // The safe write's steps, one clone sequence after the other.
    void SafeBackupTaken(cmcCloneJob& job);
    bool SafeStartWrite();
    void SafeStartVerify();
    void SafeVerify(const cmcCloneJob& job);
    void SafeFinish(bool ok);
    void SetStep(const char* key);
    // The Undo and Redo actions at the top of the Edit menu (its items are mirrored popups).
    void PlaceUndoActions();
    void AfterUndo();
    // The model designation changed (a command, or its undo or redo): settings, views and tree.
    void AfterDesignationChange();
    // The set window closed: its work becomes one step (OK) or is taken back (Cancel).
    void SetWindowClosed();
    void CloneEnded();
    bool AskClonePassword();
    void ShowCloneInformation();
    // Questions of the cell handler about the sheet shown: 31 the list number, 33 the current
    // channel, 40 the system letter.
    void AnswerQuestion(uint8_t number);
    // Event 11: a menu item's submenu mirrors a popup menu (the Edit menu, the current cell's).
    void MirrorMenu(const cmcEvent& event);
    static void OnEvent(void* self, const cmcEvent& event);
    void HandleEvent(const cmcEvent& event);

    std::string m_prefix;
    int32_t m_capacity;
    cuiSettings& m_settings;
    indDocument m_doc;
    bool m_modifiedShown = false;
    bool m_makerMode = false;

    QMainWindow* m_form = nullptr;
    std::vector<QIcon> m_treeImages;
    std::vector<QIcon> m_barImages;
    std::unique_ptr<cuiMenu> m_menu;
    cuiChannelFiles* m_channelFiles = nullptr;
    std::unique_ptr<cuiToolBar> m_toolBar;
    std::unique_ptr<cuiTree> m_tree;
    std::unique_ptr<cuiSheet> m_sheet;
    std::string m_sheetLink;
    QPointer<QWidget> m_sheetContainer;
    QPointer<QWidget> m_information;
    bool m_cloneRunning = false;
    bool m_focusOnTree = false;
    std::vector<cuiSheetPosition> m_history;
    QSplitter* m_splitter = nullptr;
    QFrame* m_leftPanel = nullptr;
    QFrame* m_rightPanel = nullptr;
    cuiStatusPanel* m_status = nullptr;

    std::unique_ptr<indCloneMan> m_cloneMan;
    std::unique_ptr<indCloneSeq> m_cloneSeq;
    QPointer<cuiProgressWindow> m_progress;
    QPointer<cuiSetWin> m_setWindow;  // the open set window, if any
    size_t m_setWindowStart = 0;      // the history's position when it opened
    // The name of a channel command's step whose change is still to come, for so many
    // periodic rounds.
    std::string m_pendingStep;
    int m_pendingStepTicks = 0;
    static constexpr int kPendingStepTicks = 4;
    std::string m_setWindowStep;  // the name of its step
    bool m_tearingDown = false;
    QPointer<cuiSegText> m_segText;
    QPointer<cuiCharEdit> m_charEditor;
    cmcTaskPtr m_task;
    std::unique_ptr<cuiPrintSession> m_printSession;
    int64_t m_warningDue = -1;  // uptime at which the warning check runs; -1 none

    std::unique_ptr<cuiUndo> m_undo;
    QPointer<cuiCompare> m_compare;
    // The safe write in progress.
    std::string m_stepKey;  // the step the progress window names
    std::string m_backupPath;
    cmcEeprom m_written;
    bool m_writeMaker = false;
    std::string m_initialFolderUsed;
};
