/*
 * Builds the main form (menu, tool bar, tree pane, sheet pane, status panel) and routes every
 * command to the document, the clone sequence, printing, compare, undo and help. Cell requests
 * from sheets, menu, tool bar and tree pass through Serve or the default sheet handler, which also
 * records undo steps and schedules the warning check. A periodic task drives printing, reopening a
 * sheet after CloseSheet, the delayed warning check, leftover undo steps and the title's modified
 * mark. Cloning runs asynchronously: a command starts a sequence and disables the form, and a
 * completion callback enables it again. The SafeWrite steps chain read, backup, change list, write
 * and read back through queued calls.
 */
#include "clone/ui/cuiMain.h"
#include "clone/ui/cuiChannelFiles.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeWidget>
#include <algorithm>

#include <QLineEdit>
#include "clone/cells/cmcCellCapsule.h"
#include "clone/cells/cmcCellNames.h"
#include "clone/cells/cmcCellObj.h"
#include "clone/cells/cmcEvMan.h"
#include "clone/cells/indCompare.h"
#include "clone/cells/indFieldCaptions.h"
#include "clone/cells/indWarnCheck.h"
#include "clone/link/cmcCloneJob.h"
#include "clone/link/indCloneMan.h"
#include "clone/link/indCloneSeq.h"
#include "clone/model/indWorkArea.h"
#include "clone/text/cmcGTex.h"

#include "clone/ui/cuiCharEdit.h"
#include "clone/ui/cuiCompare.h"
#include "clone/ui/cuiGrid.h"
#include "clone/ui/cuiHelpTopic.h"
#include "clone/ui/cuiMenu.h"
#include "clone/ui/cuiPaint.h"
#include "clone/ui/cuiPrintSession.h"
#include "clone/ui/cuiSegText.h"
#include "clone/ui/cuiSelectPopup.h"
#include "clone/ui/cuiSetWin.h"
#include "clone/ui/cuiSheet.h"
#include "clone/ui/cuiStMch.h"
#include "clone/ui/cuiTree.h"
#include "clone/ui/cuiUndo.h"
#include "clone/ui/dlgDialogs.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "platform/QtPlatform.h"

// The owner-drawn status panel: the status text, left-aligned and vertically centred, on the
// status background.
class cuiStatusPanel : public QWidget {
  public:
    explicit cuiStatusPanel(QWidget* parent) : QWidget(parent) {
        // One text line plus 4 pixels, so the panel never gets shorter than its text.
        setMinimumHeight(fontMetrics().height() + 4);
    }
    // Stores the text and both colours and schedules a repaint; the colours are kept as given and
    // turned into painted colours only in paintEvent.
    void Set(const QString& text, uint32_t textColour, uint32_t background) {
        m_text = text;
        m_textColour = textColour;
        m_background = background;
        update();
    }
    const QString& Text() const { return m_text; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Both colours pass through cuiPaint::Colour together with the widget's palette; the text
        // is inset 4 pixels on each side.
        p.fillRect(rect(), cuiPaint::Colour(m_background, palette()));
        p.setPen(cuiPaint::Colour(m_textColour, palette()));
        p.drawText(rect().adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, m_text);
    }

  private:
    QString m_text;
    uint32_t m_textColour = 0x80000008;  // clWindowText
    uint32_t m_background = 0x8000000F;  // clBtnFace
};

namespace {

// Overrides the cursor with the hourglass while a file is read or written.
struct BusyCursor {
    // The cursor is restored when the object leaves scope on any path out; the callers scope it
    // tightly so that the report messages appear with the normal cursor.
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// Title from GI_Sys_AppTitle, body from the text block under key, and only an OK button.
void Message(const std::string& key, platform::MsgIcon icon) {
    platform::showMessage(GTex().GetText("GI_Sys_AppTitle"), GTex().GetTextBlock(key), icon,
                          platform::MsgButtons::Ok);
}

bool SameFile(const std::string& a, const std::string& b) {
    // Whole strings compared case-insensitively after conversion from ANSI; paths are not
    // normalised first.
    return QString::compare(platform::fromAnsi(a), platform::fromAnsi(b), Qt::CaseInsensitive) == 0;
}

cmcEvMan* Events() {
    return cmcEvMan::Instance();
}

}  // namespace

// The order matters: the text tables are named before anything reads them, and the clone manager,
// task and undo stack exist before BuildUI uses them. The form is not known yet, so the clone view
// does nothing until BuildUI sets m_form.
cuiMain::cuiMain(const std::string& prefix, int32_t capacity, cuiSettings& settings)
    : m_prefix(prefix),
      m_capacity(capacity),
      m_settings(settings),
      m_printSession(std::make_unique<cuiPrintSession>()) {
    // 1. The text tables (the program's entry may have named them already).
    const std::string folder = DataFolder(prefix) + "/";
    // Only when the program's entry has not named a file already; the overlays are expected in
    // DataFolder.
    if (GTex().FileName().empty()) GTex().SetFile(folder + prefix + ".OVL");
    if (HelpGTex().FileName().empty()) HelpGTex().SetFile(folder + prefix + "HELP.OVL");
    // 2. The default folder for the file dialogs.
    std::string dir = m_settings.CurrentDirectory;
    // Fallback chain for the dialogs' folder: the saved folder, then the user's Documents folder,
    // then the process's current folder.
    if (dir.empty())
        dir = platform::toAnsi(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    if (dir.empty()) dir = platform::toAnsi(QDir::currentPath());
    m_doc.SetCurrentDirectory(dir);
    // 3. Clone manager, periodic task (stopped), events.
    m_cloneMan = std::make_unique<indCloneMan>();
    m_cloneSeq = std::make_unique<indCloneSeq>(*m_cloneMan);
    // The settings are read afresh each time the manager asks, so a port, speed or password
    // changed later applies to the next clone without rebuilding anything.
    m_cloneMan->SetSettingsSource([this] {
        indCloneSettings s;
        s.comPort = m_settings.ComPort;
        s.highSpeed = m_settings.ComSpeedHigh != 0;
        s.clonePwd = m_settings.ClonePwd;
        return s;
    });
    indCloneMan::View view;
    view.open = [this](int) {
        if (!m_form) return;
        // The progress window takes the title of the step chosen by SetStep before the sequence
        // started; an empty m_stepKey leaves it untitled.
        m_progress = new cuiProgressWindow(m_form);
        if (!m_stepKey.empty())
            m_progress->setWindowTitle(platform::fromAnsi(GTex().GetTextBlock(m_stepKey)));
        // The form stays disabled for the whole sequence; the progress window is enabled on its
        // own after that.
        m_form->setEnabled(false);
        m_progress->setEnabled(true);
        m_progress->show();
    };
    view.progress = [this](int cells) {
        if (m_progress) m_progress->SetCells(cells);
    };
    view.close = [this] {
        if (m_progress) {
            m_progress->Finish();
            // deleteLater rather than delete, and the pointer cleared at once, so progress calls
            // that arrive after close do nothing.
            m_progress->deleteLater();
            m_progress = nullptr;
        }
    };
    m_cloneMan->SetView(std::move(view));
    // The task is created stopped; BuildUI sets its period last, once everything its step touches
    // exists.
    m_task.reset(new cmcTask());
    m_task->SetStep([this](cmcTask&) { RunPeriodicStep(); });
    // OnEvent receives this as its self pointer; the destructor unsubscribes with the same pair.
    if (Events()) Events()->Subscribe(&cuiMain::OnEvent, this);
    m_undo = std::make_unique<cuiUndo>(m_doc);
    connect(m_undo.get(), &cuiUndo::changed, this, &cuiMain::AfterUndo);
    // Before an undo or redo the in-place editor is committed and any change not yet recorded
    // becomes a step of its own.
    m_undo->beforeStep = [this] {
        CommitEditing();
        RecordStep(GTex().GetText("GI_Undo_Change"));
    };
}

cuiMain::~cuiMain() {
    m_printSession.reset();     // a running job runs out (cancelled) while the handler is there
    m_tearingDown = true;       // no steps are recorded from here on
    delete m_setWindow.data();  // closes as with OK while the document still exists
    if (Events()) Events()->Unsubscribe(&cuiMain::OnEvent, this);
    // Only the instance that is still the host clears the global host and the sheets' default
    // handler.
    if (indActiveCell::Host() == this) {
        indActiveCell::SetHost(nullptr);
        cuiSheet::SetDefaultHandler({});
    }
    // A stopped task is destroyed at once.
    if (m_task && !m_task->Busy()) m_task->Clear();
    m_task.reset();
    m_sheet.reset();
    m_tree.reset();
    // A progress window still open at teardown is deleted here.
    if (m_progress) delete m_progress.data();
}

// The executable's folder is used unless its overlay file is missing there and present in the
// share folder given relative to it; then that folder, cleaned of "..", is returned. Example:
// prefix "ABC" with no ABC.OVL beside the program but one in the share folder gives the share
// folder's path.
std::string cuiMain::DataFolder(const std::string& prefix) {
    const std::string exe = platform::executableFolder();
    const QString installed = QDir(platform::fromAnsi(exe)).absoluteFilePath("../share/pgq58lm");
    if (!QFileInfo::exists(platform::fromAnsi(exe + "/" + prefix + ".OVL")) &&
        QFileInfo::exists(installed + "/" + platform::fromAnsi(prefix) + ".OVL"))
        return platform::toAnsi(QDir::cleanPath(installed));
    return exe;
}

uint8_t cuiMain::Serve(cmcCellCapsule& capsule) {
    // A set serveOverride replaces the cell handler entirely; otherwise the capsule is served with
    // notify off.
    if (serveOverride) return serveOverride(capsule);
    return indActiveCell::Serve(capsule, false);
}

// The form is referenced, not owned, and must outlive this object; the icon lists are moved in and
// kept as members because menu, tool bar, tree and sheets hold pointers to them.
void cuiMain::BuildUI(QMainWindow& form, std::vector<QIcon> treeImages,
                      std::vector<QIcon> barImages) {
    m_form = &form;
    m_treeImages = std::move(treeImages);
    m_barImages = std::move(barImages);
    indActiveCell::SetHost(this);
    cuiStMch::Register();
    cuiSheet::SetSegmentEditorOpener(
        [this](cuiSheet& sheet, cmcCellCapsule& capsule, const cmcEditRequest& request) {
            OpenSegmentEditor(sheet, capsule, request);
        });
    cuiSheet::SetDesignationSource([this] { return m_doc.Designation(); });
    // Sheets serve their cells through the program's cell handler.
    cuiSheet::SetDefaultHandler([this](cmcCellCapsule& c, bool notify) {
        uint8_t result = 0;
        const int32_t command = c.command;  // the handler may take it from the capsule
        if (serveOverride) {
            result = serveOverride(c);
        } else {
            // A cell that reports changes restarts the warning refresh.
            struct Relay {
                cmcCellCapsule::ChangeCallback callback;
                void* data;
                bool changed = false;
            } relay{c.changeCallback, c.changeData};
            c.changeCallback = [](void* data, cmcCellCapsule& capsule, uint32_t bits) {
                auto& r = *static_cast<Relay*>(data);
                r.changed = r.changed || bits != 0;
                capsule.changeCallback = r.callback;
                capsule.changeData = r.data;
                if (r.callback) r.callback(r.data, capsule, bits);
            };
            c.changeData = &relay;
            result = indActiveCell::Serve(c, notify);
            c.changeCallback = relay.callback;
            c.changeData = relay.data;
            if (relay.changed) StartWarningRefresh();
        }
        // A key or a command may have changed the image: one step, named after the command
        // as the popup menu names it ("Delete"), else after the cell's caption on its sheet
        // ("Change Name").
        if (c.Key() != cmcCellCapsule::kKeyNone || command != 0 || !c.enteredText.empty()) {
            const indFieldCaptions& captions = indFieldCaptions::Get();
            // Example: a command whose popup text is "Delete" gives the step "Delete"; with no
            // command, a served key within CL_Count gives the change text and the cell's caption,
            // such as "Change Name"; a key outside that range gives the change text alone.
            std::string step = command != 0 ? captions.CommandText(command) : std::string();
            if (step.empty()) {
                step = GTex().GetText("GI_Undo_Change");
                if (c.servedKey >= 0 && c.servedKey < CL_Count)
                    step += " " + captions.Caption(c.servedKey);
            }
            // Record fails when nothing has changed yet. A command's name is then kept as pending
            // for kPendingStepTicks periodic steps, so a change the command completes later is
            // recorded under its name rather than as a plain change.
            if (!RecordStep(step) && command != 0) {
                m_pendingStep = step;
                m_pendingStepTicks = kPendingStepTicks;
            }
        }
        return result;
    });
    // Set before the first sheet is created, so every sheet is laid out at the saved size.
    cuiSheet::SetFontPercent(m_settings.FontSizePercentage);
    const cuiServeFn serve = [this](cmcCellCapsule& c) { return Serve(c); };

    // 0. The base font of the form and every sheet.
    {
        cmcCellObj basic;
        // The base font comes from an overlay item parsed like a cell; an item that names no font
        // leaves the form's font unchanged.
        basic.ParseItem(GTex().GetText("GI_Form_Main_BasicCell"));
        if (basic.font) form.setFont(cuiPaint::Font(*basic.font));
    }
    // 1. The model designation and its initial file; a new, untitled document.
    if (m_settings.ModelType != 0 && m_settings.ModelType != 1) m_settings.ModelType = 0;
    // The initial files: beside the program (or where it is installed), else beside the
    // overlay it runs with.
    std::string initial = initialFolder;
    // initialFolder, when set by the owner, wins. Otherwise DataFolder is used if the first
    // GI_App_InitialFile entry exists there; if not, and the overlay has a file name, the
    // overlay's own folder is used instead.
    if (initial.empty()) {
        initial = DataFolder(m_prefix);
        const std::string first = GTex().GetText("GI_App_InitialFile", 0);
        if (!QFileInfo::exists(platform::fromAnsi(initial + "/" + first)) &&
            !GTex().FileName().empty())
            initial =
                platform::toAnsi(QFileInfo(platform::fromAnsi(GTex().FileName())).absolutePath());
    }
    m_doc.SetInitialFolder(initial);
    // Kept so compare and the change list can build documents from the same initial files.
    m_initialFolderUsed = initial;
    m_doc.BuildUp(m_settings.ModelType);
    // The undo stack is synchronised with the freshly built document, and the shown modified flag
    // starts equal to the document's, so CheckModified does not retitle at once.
    m_undo->Update();
    m_modifiedShown = m_doc.Modified();
    RefreshTitle();
    // Lets eventFilter retitle the form each time it is activated.
    form.installEventFilter(this);
    // 2. Menu and tool bar.
    m_menu = std::make_unique<cuiMenu>(form.menuBar(), "GI_Menu_Main", serve, &m_barImages);
    // Needs m_menu, so it follows the menu's creation.
    AddPrintPreview();
    auto* bar = new QToolBar(&form);
    bar->setObjectName("MainToolBar");
    bar->setMovable(false);
    bar->setIconSize(QSize(20, 20));
    form.addToolBar(Qt::TopToolBarArea, bar);
    m_toolBar = std::make_unique<cuiToolBar>(bar, "GI_ToolBar_Main", serve, m_barImages);
    // Undo and Redo work from the keyboard wherever the focus is; File > Compare with... follows
    // Open.
    form.addAction(m_undo->UndoAction());
    form.addAction(m_undo->RedoAction());
    m_undo->UndoAction()->setShortcutContext(Qt::WindowShortcut);
    m_undo->RedoAction()->setShortcutContext(Qt::WindowShortcut);
    PlaceUndoActions();
    // Compare with... goes into the menu bar's first menu, before that menu's first separator;
    // with no separator, insertAction with nullptr appends it at the end.
    if (!form.menuBar()->actions().isEmpty()) {
        if (QMenu* file = form.menuBar()->actions().front()->menu()) {
            auto* compare =
                new QAction(platform::fromAnsi(GTex().GetText("GI_Compare_MenuItem")), file);
            compare->setObjectName("CompareWith");
            connect(compare, &QAction::triggered, this, [this] { CmdCompareWith(); });
            QAction* before = nullptr;
            for (QAction* a : file->actions())
                if (a->isSeparator()) {
                    before = a;
                    break;
                }
            file->insertAction(before, compare);
        }
    }
    bar->setVisible(m_settings.ToolbarVisible);
    // The handler for 2 posts 9 and 20, which refresh the menu and the tool bar.
    if (Events()) Events()->Post(2);
    // 3. Tree pane, splitter, sheet pane.
    m_splitter = new QSplitter(Qt::Horizontal, &form);
    m_splitter->setHandleWidth(3);
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setOpaqueResize(true);
    m_leftPanel = new QFrame(m_splitter);
    m_leftPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    m_leftPanel->setLineWidth(2);
    m_leftPanel->setMinimumWidth(kSplitterMin);
    m_rightPanel = new QFrame(m_splitter);
    m_rightPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    m_rightPanel->setLineWidth(2);
    auto* rightLayout = new QHBoxLayout(m_rightPanel);
    rightLayout->setContentsMargins(2, 2, 2, 2);
    // The tree pane keeps its width when the form is resized; the sheet pane takes all the growth.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    form.setCentralWidget(m_splitter);
    // The saved width when it exceeds kSplitterMin, otherwise the minimum; the sheet pane gets the
    // rest but at least 100. Example: saved width 250 (above the minimum) in an 800-pixel form
    // gives sizes 250 and 550.
    const int width = m_settings.SplitterV > kSplitterMin ? m_settings.SplitterV : kSplitterMin;
    m_splitter->setSizes({width, std::max(form.width() - width, 100)});
    // Needs m_leftPanel and m_rightPanel, so it follows the splitter's build.
    BuildTree();
    // 4. Status bar with the owner-drawn panel.
    m_status = new cuiStatusPanel(form.statusBar());
    form.statusBar()->addWidget(m_status, 1);
    // 6. Self check.
    if (m_capacity < kMinCapacity)
        platform::fatalError("Self Check Error.\nEEPROM Map is too large.");
    // 7. The periodic task.
    m_channelFiles = new cuiChannelFiles(*this);
    AfterBuild();
    // Started last, so the first periodic step finds the tree, the status panel and the channel
    // files in place.
    m_task->SetPeriod(kPeriod);
}

void cuiMain::BuildTree() {
    // The panel is hidden while the tree is built and shown once it is complete.
    const cuiServeFn serve = [this](cmcCellCapsule& c) { return Serve(c); };
    m_leftPanel->hide();
    m_tree = std::make_unique<cuiTree>(m_leftPanel, "GI_Tree_Main", serve, m_treeImages);
    // The delay comes from overlay text through atoi, so text that is not a number gives 0.
    m_tree->SetChangeDelay(std::atoi(GTex().GetText("GI_Sys_TreeChangeDelay").c_str()));
    // Tells the tree which node's sheet is on screen: only the link of an open sheet counts.
    m_tree->isShown = [this](const std::string& link) { return m_sheet && link == m_sheetLink; };
    m_tree->expandedOrCollapsed = [this] { RunWarningCheck(); };
    RunWarningCheck();
    // With no sheet open, the next periodic step serves the selected tree node and so opens its
    // sheet.
    CloseSheet();
    m_leftPanel->show();
    // The handler for 27 removes the nodes that only maker mode shows, unless maker mode is on.
    if (Events()) Events()->Post(27);
    const std::vector<QTreeWidgetItem*> nodes = m_tree->Nodes();
    if (!nodes.empty()) m_tree->Select(nodes.front());
}

// ---- sheets ---------------------------------------------------------------------------------

std::string cuiMain::CurrentLink() const {
    return m_sheet ? m_sheetLink : std::string();
}

// The current sheet always closes first, even when the new link turns out empty or fails to open;
// the new sheet gets a fresh container widget in the right pane, which is deleted again if
// creation fails.
bool cuiMain::OpenSheetLink(const std::string& link) {
    CloseSheet();
    if (link.empty() || !m_rightPanel) return false;
    auto* container = new QWidget(m_rightPanel);
    m_rightPanel->layout()->addWidget(container);
    std::unique_ptr<cuiSheet> sheet = cuiSheet::Create(container, link, &m_treeImages);
    if (!sheet) {
        delete container;
        return false;
    }
    // The history holds at most one entry per link, the most recently closed first; a match gives
    // the cell and scroll position the sheet had when it closed.
    const auto it = std::find_if(m_history.begin(), m_history.end(),
                                 [&](const cuiSheetPosition& p) { return p.link == link; });
    if (it != m_history.end()) {
        cuiSheet::Position pos;
        pos.col = it->col;
        pos.row = it->row;
        pos.leftCol = it->leftCol;
        pos.topRow = it->topRow;
        sheet->SetRestorePosition(pos);
    }
    m_sheet = std::move(sheet);
    m_sheetLink = link;
    m_sheetContainer = container;
    // The container takes its place in the pane first, so the sheet restores its scroll position
    // against the size it is shown at.
    container->show();
    m_rightPanel->layout()->activate();
    m_sheet->Show();
    // Focus moves only while the form is visible and enabled: to the grid, unless the tree had the
    // focus when the previous sheet closed or the grid is disabled.
    if (m_form && m_form->isVisible() && m_form->isEnabled()) {
        if (!m_focusOnTree && m_sheet->Grid() && m_sheet->Grid()->isEnabled()) {
            m_sheet->Grid()->setFocus();
        } else if (m_tree) {
            m_tree->Widget()->setFocus();
        }
    }
    return true;
}

void cuiMain::CloseSheet() {
    // Does nothing without a sheet, which keeps the history and m_focusOnTree as they were.
    if (!m_sheet) return;
    // A hidden container has no meaningful position, so its sheet leaves the history alone;
    // otherwise the entry for this link moves to the front with the current position.
    if (m_sheetContainer && !m_sheetContainer->isHidden()) {
        const cuiSheet::Position p = m_sheet->CurrentPosition();
        std::erase_if(m_history, [&](const cuiSheetPosition& e) { return e.link == m_sheetLink; });
        m_history.insert(m_history.begin(), {m_sheetLink, p.col, p.row, p.leftCol, p.topRow});
    }
    // Read before the sheet's widgets go, so OpenSheetLink can give the focus back to the tree.
    m_focusOnTree = m_tree && m_tree->Widget()->hasFocus();
    m_sheet.reset();
    delete m_sheetContainer.data();
    m_sheetLink.clear();
}

void cuiMain::ReopenSheet() {
    if (!m_sheet) return;
    // A copy: OpenSheetLink closes the sheet first, which clears m_sheetLink.
    const std::string link = m_sheetLink;
    OpenSheetLink(link);
}

std::vector<std::string> cuiMain::TreeLinks() const {
    // Tree order, skipping nodes without a cell or with an empty label; empty without a tree.
    std::vector<std::string> out;
    if (!m_tree) return out;
    for (QTreeWidgetItem* n : m_tree->Nodes()) {
        const cmcCellObj* cell = cuiTree::CellOf(n);
        if (cell && cell->label && !cell->label->empty()) out.push_back(*cell->label);
    }
    return out;
}

// ---- periodic task --------------------------------------------------------------------------

void cuiMain::RunPeriodicStep() {
    // A print job prints one sheet per step.
    if (m_printSession && m_printSession->Active()) m_printSession->Tick();
    // With no sheet open and the form visible, the selected tree node is served an Enter as a key
    // press would be, which opens its sheet; without a tree the most recently closed sheet is
    // reopened. This is how a sheet comes back after CloseSheet.
    if (!m_sheet && m_form && m_form->isVisible()) {
        if (m_tree) {
            if (cmcCellObj* cell = m_tree->SelectedCell()) {
                cmcCellCapsule capsule;
                capsule.cell = cell;
                capsule.keyCode = cmcCellCapsule::kKeyEnter;
                Serve(capsule);
            }
        } else if (!m_history.empty()) {
            OpenSheetLink(m_history.front().link);
        }
    }
    // m_warningDue of -1 means no check is due. The wrapped difference is read as signed 32 bits,
    // so the test holds across a wrap of the millisecond counter. Example: due 0xFFFFFF00 and now
    // 0x00000010 give 0x110, not negative, so the check runs.
    if (m_warningDue >= 0 &&
        static_cast<int32_t>(platform::uptimeMs() - static_cast<uint32_t>(m_warningDue)) >= 0) {
        m_warningDue = -1;
        RunWarningCheck();
    }
    // A change no command recorded becomes a step of its own: named after a channel command
    // that finishes after its cell was served (the sheet carries it out), else "Change".
    if (!CloneBusy() &&
        !RecordStep(m_pendingStep.empty() ? GTex().GetText("GI_Undo_Change") : m_pendingStep) &&
        m_pendingStepTicks > 0 && --m_pendingStepTicks == 0)
        m_pendingStep.clear();
    // By now any unrecorded change has been offered to undo (not while a clone runs); a command's
    // pending name is dropped once its ticks run out. The title's modified mark follows last.
    CheckModified();
}

void cuiMain::StartWarningRefresh() {
    // Each call pushes the check back, so a burst of edits leads to one check kWarningDelay
    // milliseconds after the last of them.
    m_warningDue = static_cast<int64_t>(platform::uptimeMs() + kWarningDelay);
}

int cuiMain::RunWarningCheck() {
    // Without a tree nothing is checked and 0 is returned, so CmdCloneWrite is then not stopped by
    // errors.
    if (!m_tree) return 0;
    const indWarnResult result = indWarnCheck::Run(m_doc.Working());
    m_tree->SetMarks(result.errors, result.warnings);
    std::vector<std::pair<std::string, std::string>> notes;
    // Pairs each marked link with each of its detail lines; when the links and details lists
    // differ in length, the shorter one decides.
    auto note = [&](const std::vector<std::string>& links, const auto& details) {
        for (size_t i = 0; i < links.size() && i < details.size(); ++i)
            for (const std::string& line : details[i]) notes.emplace_back(links[i], line);
    };
    note(result.errors, result.errorDetails);
    note(result.warnings, result.warningDetails);
    m_tree->SetMarkNotes(notes);
    if (Events()) {
        // The handler for 36 refreshes the tree's bank icons.
        Events()->Post(36);
        Events()->Post(32);
    }
    return result.errorCount;
}

// ---- document -------------------------------------------------------------------------------

bool cuiMain::Modified() const {
    return m_doc.Modified();
}

void cuiMain::CheckModified() {
    const bool modified = m_doc.Modified();
    // The title changes only when the modified flag flips, so the periodic step does not retitle
    // every period.
    if (modified == m_modifiedShown) return;
    m_modifiedShown = modified;
    RefreshTitle();
}

std::string cuiMain::Title() const {
    return m_doc.Title();
}

void cuiMain::RefreshTitle() {
    const QString title = platform::fromAnsi(Title());
    if (m_form) m_form->setWindowTitle(title);
    emit titleChanged(title);
}

bool cuiMain::eventFilter(QObject* watched, QEvent* event) {
    // Never consumes the event; activation only refreshes the title.
    if (watched == m_form && event->type() == QEvent::WindowActivate) RefreshTitle();
    return QObject::eventFilter(watched, event);
}

void cuiMain::CommitEditing() {
    // Commits the in-place editor and closes selection popups.
    if (Events()) Events()->Send(21);
}

bool cuiMain::AskSavePath(std::string& path) {
    // A set saveDialog replaces the whole dialog. Otherwise the dialog starts in the current
    // folder with the document's file name, or "Untitled".
    if (saveDialog) return saveDialog(path);
    const QString ext = platform::fromAnsi(GTex().GetText("GI_Sys_Dialog_FOpen", 0));
    const QString filter = platform::fromAnsi(GTex().GetText("GI_Sys_Dialog_FOpen", 1));
    const QString name =
        path.empty() ? QString("Untitled") : QFileInfo(platform::fromAnsi(path)).fileName();
    const QString start = QDir(platform::fromAnsi(m_doc.CurrentDirectory())).filePath(name);
    for (;;) {
        QString chosen = QFileDialog::getSaveFileName(m_form, QString(), start, filter);
        if (chosen.isEmpty()) return false;
        // A name typed without an extension gets the overlay's one, such as "radio" becoming
        // "radio.dat". The dialog checked only the typed name, so an existing file under the
        // extended name is asked about here; No opens the dialog again.
        if (QFileInfo(chosen).suffix().isEmpty() && !ext.isEmpty()) {
            chosen += "." + ext;
            if (QFileInfo::exists(chosen)) {
                const auto answer = QMessageBoxQuestionOverwrite(chosen);
                if (!answer) continue;
            }
        }
        const QFileInfo info(chosen);
        // An existing read-only file is refused with a message and the dialog opens again; only a
        // cancel ends the loop with false.
        if (info.exists() && !info.isWritable()) {
            platform::showMessage(GTex().GetText("GI_Sys_AppTitle"),
                                  platform::toAnsi(chosen) + "\nThe file is read-only.",
                                  platform::MsgIcon::Error, platform::MsgButtons::Ok);
            continue;
        }
        path = platform::toAnsi(chosen);
        return true;
    }
}

bool cuiMain::QMessageBoxQuestionOverwrite(const QString& path) {
    const auto answer =
        platform::showMessage(GTex().GetText("GI_Sys_AppTitle"),
                              platform::toAnsi(QFileInfo(path).fileName()) +
                                  " already exists.\nDo you want to replace it?",
                              platform::MsgIcon::Warning, platform::MsgButtons::YesNo);
    // Only Yes counts; closing the box counts as No.
    return answer == platform::MsgAnswer::Yes;
}

bool cuiMain::AskOpenPath(std::string& path) {
    // A set openDialog replaces the dialog; a cancelled dialog leaves path unchanged.
    if (openDialog) return openDialog(path);
    const QString filter = platform::fromAnsi(GTex().GetText("GI_Sys_Dialog_FOpen", 1));
    const QString chosen = QFileDialog::getOpenFileName(
        m_form, QString(), platform::fromAnsi(m_doc.CurrentDirectory()), filter);
    if (chosen.isEmpty()) return false;
    path = platform::toAnsi(chosen);
    return true;
}

bool cuiMain::ConfirmDiscard() {
    auto saveAs = [this](std::string& path) { return AskSavePath(path); };
    // The document is not being reopened, hence false; both saving and discarding let the caller
    // go on, and only Cancel stops it.
    return m_doc.SaveQuestion(false, saveAs) != indDocument::Outcome::Cancel;
}

// Taken by value, so erasing the matching entries cannot disturb it. Entries equal but for case
// go, the path goes to the front and the list is cut to 10.
void cuiMain::AddRecent(std::string path) {
    auto& r = m_settings.Recent;
    std::erase_if(r, [&](const std::string& p) { return SameFile(p, path); });
    r.insert(r.begin(), path);
    if (r.size() > 10) r.resize(10);
}

void cuiMain::AfterDocumentChange(bool opened) {
    // Shared by New, Open, clone read and model change: the undo stack follows the new document,
    // and the closed sheet is reopened by the periodic step.
    m_undo->Update();
    CloseSheet();
    m_settings.CurrentDirectory = m_doc.CurrentDirectory();
    m_modifiedShown = m_doc.Modified();
    RefreshTitle();
    // Only an opened document has the maker-only tree nodes removed again through 27.
    if (opened && Events()) Events()->Post(27);
    if (Events()) Events()->Post(13);
    if (m_menu) m_menu->Refresh();
    StartWarningRefresh();
}

bool cuiMain::CmdNew() {
    CommitEditing();
    // The editor is committed before the question, so its last change counts as unsaved.
    if (!ConfirmDiscard()) return false;
    m_doc.New();
    AfterDocumentChange(false);
    return true;
}

bool cuiMain::CmdOpen() {
    CommitEditing();
    std::string path;
    if (!AskOpenPath(path)) return false;
    return OpenPath(path);
}

bool cuiMain::CmdOpenPath(const std::string& path) {
    CommitEditing();
    return OpenPath(path);
}

bool cuiMain::OpenPath(const std::string& path) {
    // An untitled document counts as "Untitled" in the current folder, so SameFile can compare it
    // with the chosen path; choosing the open file itself makes SaveQuestion offer saving to
    // another file.
    auto saveAs = [this](std::string& p) { return AskSavePath(p); };
    // Reopening the open file offers to save the changes to another file.
    const std::string current =
        m_doc.Name().empty() ? m_doc.CurrentDirectory() + "/Untitled" : m_doc.Name();
    if (m_doc.SaveQuestion(SameFile(path, current), saveAs) == indDocument::Outcome::Cancel)
        return false;
    int result;
    {
        BusyCursor busy;  // while the file is read; messages come after
        result = m_doc.OpenFile(path, true);
    }
    // The result is reported after the cursor is restored; only kOk goes on to the recent list and
    // the views.
    indDocument::Report(result);
    if (result != indDocument::kOk) return false;
    AddRecent(path);
    AfterDocumentChange(true);
    return true;
}

void cuiMain::OpenFromCommandLine(const std::string& path) {
    CmdOpenPath(path);
}

bool cuiMain::CmdSave() {
    CommitEditing();
    // An untitled document goes through Save As.
    if (m_doc.Name().empty()) return CmdSaveAs();
    return SaveTo(m_doc.Name());
}

bool cuiMain::CmdSaveAs() {
    CommitEditing();
    std::string path = m_doc.Name();
    if (!AskSavePath(path)) return false;
    return SaveTo(path);
}

// Unlike AfterDocumentChange, the sheet stays open: only the recent list, folder, title, undo
// state and 13 are updated.
bool cuiMain::SaveTo(const std::string& path) {
    int result;
    {
        BusyCursor busy;  // while the file is written; messages come after
        result = m_doc.Save(path, true);
    }
    indDocument::Report(result);
    if (result != indDocument::kOk) return false;
    AddRecent(path);
    m_settings.CurrentDirectory = m_doc.CurrentDirectory();
    m_modifiedShown = m_doc.Modified();
    RefreshTitle();
    m_undo->Update();
    if (Events()) Events()->Post(13);
    return true;
}

bool cuiMain::CmdOpenRecent(int position) {
    if (position < 0 || position >= static_cast<int>(m_settings.Recent.size())) return false;
    // A copy: opening reorders the list.
    const std::string path = m_settings.Recent[static_cast<size_t>(position)];
    return CmdOpenPath(path);
}

// ---- cloning --------------------------------------------------------------------------------

bool cuiMain::CloneBusy() const {
    // Busy from the manager's side, or from CloneStarted until CloneEnded.
    return m_cloneMan->Busy() || m_cloneRunning;
}

QWidget* cuiMain::ProgressWindow() const {
    return m_progress;
}

void cuiMain::CloneStarted() {
    m_cloneRunning = true;
    if (m_form) m_form->setEnabled(false);
}

void cuiMain::CloneEnded() {
    m_cloneRunning = false;
    if (m_form) {
        m_form->setEnabled(true);
        // The form gets the focus back after the sequence's progress window.
        m_form->activateWindow();
    }
}

bool cuiMain::AskClonePassword() {
    // A set passwordDialog replaces the dialog; an accepted dialog keeps the password in the
    // settings and marks it as entered.
    if (passwordDialog) return passwordDialog();
    dlgNumberEntry dialog(dlgNumberEntry::Kind::ClonePassword, m_settings.ClonePwd, m_form);
    if (dialog.exec() != QDialog::Accepted) return false;
    m_settings.ClonePwd = dialog.Value();
    m_settings.PasswordEntered = true;
    return true;
}

bool cuiMain::CmdCloneRead() {
    CommitEditing();
    // Reading replaces the document, so unsaved changes are settled before the busy check.
    if (!ConfirmDiscard()) return false;
    if (CloneBusy()) return false;
    const bool started = m_cloneSeq->StartRead(
        m_capacity, [this] { return AskClonePassword(); },
        [this](cmcCloneJob& job, bool cancelled) {
            // Only a finished read job with result 0 replaces the document; the form is enabled
            // again and onCloneDone hears the outcome in every case.
            const bool ok = !cancelled && job.kind == cmcCloneJob::kRead && job.result == 0;
            if (ok) {
                m_doc.TakeRead(job.image);
                AfterDocumentChange(true);
            }
            CloneEnded();
            if (onCloneDone) onCloneDone(ok);
        });
    // Nothing is disabled when the sequence did not start.
    if (started) CloneStarted();
    return started;
}

int cuiMain::ChannelsInUse() const {
    // The channel counts of the lists kListSystem0 to kListSystem3 inclusive, summed over the
    // working image.
    int total = 0;
    for (int list = wa::kListSystem0; list <= wa::kListSystem3; ++list)
        total += wa::ListCount(m_doc.Working(), list);
    return total;
}

bool cuiMain::CmdCloneWrite() {
    CommitEditing();
    // Checks in order: data errors, no channel in use, a running clone, the maker caution (maker
    // mode only), then the final confirmation; any of them stops the write.
    if (RunWarningCheck() > 0) {
        Message("GI_Mess_DataError", platform::MsgIcon::Error);
        return false;
    }
    if (ChannelsInUse() == 0) {
        Message("GI_AppMess_CloneErr_NoActualCh", platform::MsgIcon::Error);
        return false;
    }
    if (CloneBusy()) return false;
    const std::string title = GTex().GetText("GI_Sys_AppTitle");
    if (m_makerMode &&
        platform::showMessage(title, GTex().GetTextBlock("GI_Mess_Maker_Caution"),
                              platform::MsgIcon::Warning,
                              platform::MsgButtons::OkCancel) != platform::MsgAnswer::Ok)
        return false;
    if (platform::showMessage(title, GTex().GetTextBlock("GI_Mess_Confirm_CloneWrite"),
                              platform::MsgIcon::Warning,
                              platform::MsgButtons::OkCancel) != platform::MsgAnswer::Ok)
        return false;
    // The safe write: the transceiver's memory read first (kept as a backup, the change list
    // shown against it), then the write, then the written memory read back.
    m_backupPath.clear();
    // Fixed for the whole sequence, so the write and the read-back check use the same mode even if
    // maker mode changes while it runs.
    m_writeMaker = m_makerMode;
    // With a backup or a change list wanted, the transceiver is read first and the write follows
    // from SafeBackupTaken; with only a check wanted, the write starts at once; with none, a plain
    // write runs below.
    if (m_settings.SafeWrite.backup || m_settings.SafeWrite.changes) {
        // The progress title names the backup only when a backup is taken; a read for the change
        // list alone runs untitled.
        SetStep(m_settings.SafeWrite.backup ? "GI_SafeWrite_StepBackup" : nullptr);
        const bool reading = m_cloneSeq->StartRead(
            m_capacity, [this] { return AskClonePassword(); },
            [this](cmcCloneJob& job, bool cancelled) {
                if (cancelled || job.kind != cmcCloneJob::kRead || job.result != 0)
                    return SafeFinish(false);
                SafeBackupTaken(job);
            });
        // A sequence that did not start leaves no step title behind.
        if (reading)
            CloneStarted();
        else
            SetStep(nullptr);
        return reading;
    }
    if (m_settings.SafeWrite.verify) {
        const bool writing = SafeStartWrite();
        if (writing)
            CloneStarted();
        else
            SetStep(nullptr);
        return writing;
    }
    // The working image is normalised in the callback before it is written.
    const bool started = m_cloneSeq->StartWrite(
        m_doc.Working(), m_makerMode, [this](cmcEeprom& image) { m_doc.Normalize(image, true); },
        [this](cmcCloneJob& job, bool cancelled) {
            const bool ok = !cancelled && job.kind == cmcCloneJob::kWrite && job.result == 0;
            CloneEnded();
            if (ok) {
                if (Events()) Events()->Post(13);
                Message("GI_Mess_CloneWrite_Succeeded", platform::MsgIcon::Information);
            }
            if (onCloneDone) onCloneDone(ok);
        });
    if (started) CloneStarted();
    return started;
}

bool cuiMain::CmdCloneInfo() {
    CommitEditing();
    if (CloneBusy()) return false;
    const bool started = m_cloneSeq->StartIdentify([this](cmcCloneJob& job, bool cancelled) {
        // Only the cancel flag and the result decide; the job's kind is not checked here.
        const bool ok = !cancelled && job.result == 0;
        CloneEnded();
        if (ok) ShowCloneInformation();
        if (onCloneDone) onCloneDone(ok);
    });
    if (started) CloneStarted();
    return started;
}

void cuiMain::ShowCloneInformation() {
    if (!m_form) return;
    // Not modal; kept in a guarded pointer, so m_information empties when the dialog goes.
    auto* dialog = new cuiInformation(m_form, GTex().GetText("GI_Sys_AppTitle"),
                                      "GI_Sheet_CloneInfo", &m_treeImages);
    dialog->show();
    m_information = dialog;
}

std::vector<uint8_t> cuiMain::CloneInfoRecord() const {
    return m_cloneSeq->Record();
}

// ---- safe write ---------------------------------------------------------------------------

void cuiMain::SetStep(const char* key) {
    // nullptr gives an empty key; a progress window already open takes the new title at once.
    m_stepKey = key ? key : "";
    if (m_progress) m_progress->setWindowTitle(platform::fromAnsi(GTex().GetTextBlock(m_stepKey)));
}

void cuiMain::SafeFinish(bool ok) {
    // Clears the step title before the form is enabled again, then reports the outcome.
    SetStep(nullptr);
    CloneEnded();
    if (onCloneDone) onCloneDone(ok);
}

void cuiMain::SafeBackupTaken(cmcCloneJob& job) {
    // A copy of the steps, so a change to the settings during the dialog below does not alter this
    // run.
    const safewrite::Steps steps = m_settings.SafeWrite;
    const std::string title = GTex().GetText("GI_Sys_AppTitle");
    if (steps.backup) {
        std::string error;
        // The backup is named from the identity record of this read; when saving fails the
        // sequence ends first, so the error message appears over an enabled form.
        if (!safewrite::SaveBackup(safewrite::BackupFolder(),
                                   safewrite::EsnOf(m_cloneSeq->Record()), job.image, m_backupPath,
                                   error)) {
            SafeFinish(false);
            platform::showMessage(title,
                                  GTex().GetTextBlock("GI_SafeWrite_BackupFailed") + "\n" + error,
                                  platform::MsgIcon::Error, platform::MsgButtons::Ok);
            return;
        }
    }
    if (steps.changes) {
        // A document built with the same initial files and designation as the open one, holding
        // the memory just read, so the change list compares like with like.
        indDocument radio;
        radio.SetInitialFolder(m_initialFolderUsed);
        radio.BuildUp(m_doc.Designation());
        radio.TakeRead(job.image);
        const std::vector<indDifference> changes = indCompare::Run(radio, m_doc);
        bool write;
        if (changeListDialog) {
            write = changeListDialog(changes);
        } else {
            // The window is disabled while the sequence runs; the list is the user's to answer.
            if (m_form) m_form->setEnabled(true);
            cuiCompare list(changes, cuiCompare::Use::Write, {}, {}, m_form);
            write = list.exec() == QDialog::Accepted;
            if (m_form) m_form->setEnabled(false);
        }
        // Declining the change list ends the sequence as failed with nothing written.
        if (!write) return SafeFinish(false);
    }
    // The next sequence starts once this one has returned to the message loop.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A write that fails to start ends the sequence as failed.
            if (!SafeStartWrite()) SafeFinish(false);
        },
        Qt::QueuedConnection);
}

bool cuiMain::SafeStartWrite() {
    // The progress title names the write only when a backup or a check belongs to the run.
    SetStep(m_settings.SafeWrite.backup || m_settings.SafeWrite.verify ? "GI_SafeWrite_StepWrite"
                                                                       : nullptr);
    return m_cloneSeq->StartWrite(
        m_doc.Working(), m_writeMaker,
        [this](cmcEeprom& image) {
            m_doc.Normalize(image, true);
            // The normalised image is kept as the reference the read back is compared with.
            m_written.Assign(image);
            // The oldest memory layout gets the data adapted after this; the check compares
            // against the same.
            if (m_cloneSeq->MapRevision() == 0) indCloneSeq::AdaptToOldestLayout(m_written);
        },
        [this](cmcCloneJob& job, bool cancelled) {
            const bool ok = !cancelled && job.kind == cmcCloneJob::kWrite && job.result == 0;
            if (!ok) return SafeFinish(false);
            if (Events()) Events()->Post(13);
            // Without the check the sequence ends here with success and the confirmation message.
            if (!m_settings.SafeWrite.verify) {
                SafeFinish(true);
                Message("GI_Mess_CloneWrite_Succeeded", platform::MsgIcon::Information);
                return;
            }
            // Queued, like the write, so the read back starts after this sequence has returned.
            QMetaObject::invokeMethod(this, &cuiMain::SafeStartVerify, Qt::QueuedConnection);
        });
}

void cuiMain::SafeStartVerify() {
    SetStep("GI_SafeWrite_StepVerify");
    const bool started = m_cloneSeq->StartRead(
        m_capacity, [] { return true; },
        [this](cmcCloneJob& job, bool cancelled) {
            if (cancelled || job.kind != cmcCloneJob::kRead || job.result != 0)
                return SafeFinish(false);
            SafeVerify(job);
        });
    if (!started) SafeFinish(false);
}

void cuiMain::SafeVerify(const cmcCloneJob& job) {
    // A per-address copy of the received map, in the form FirstMismatch takes.
    std::vector<uint8_t> received(size_t(job.receivedMap.Length()));
    for (int32_t i = 0; i < job.receivedMap.Length(); ++i)
        received[size_t(i)] = job.receivedMap.Element(i);
    // The read back ends where the transceiver's used memory ends; the write's last block may
    // reach past it into memory no read returns.
    auto ranges = indCloneSeq::WriteRanges(m_written, m_writeMaker);
    const int32_t readEnd = indCloneSeq::ReadEnd(m_cloneSeq->Record());
    // A range reaching past readEnd is cut there; one that starts past it becomes empty. Example:
    // readEnd 0x1F7F cuts 0x1F00..0x1FFF to 0x1F00..0x1F7F, and turns 0x1F80..0x1FFF into
    // 0x1F80..0x1F7F, which holds nothing.
    for (cmcCldRange& r : ranges)
        if (r.last >= r.first && r.last > readEnd) r.last = std::max(readEnd, r.first - 1);
    // A negative result means every compared byte matched; otherwise it is the first differing
    // address.
    const int32_t at = safewrite::FirstMismatch(m_written, job.image, received, ranges);
    const std::string title = GTex().GetText("GI_Sys_AppTitle");
    // The sequence ends before either message, so the form is enabled while it shows.
    SafeFinish(at < 0);
    if (at < 0) {
        std::string text = GTex().GetTextBlock("GI_SafeWrite_Verified");
        if (!m_backupPath.empty())
            text += "\n" + GTex().GetTextBlock("GI_SafeWrite_BackupKept") + "\n" + m_backupPath;
        platform::showMessage(title, text, platform::MsgIcon::Information,
                              platform::MsgButtons::Ok);
        return;
    }
    char where[64];
    std::snprintf(where, sizeof where, "0x%04X (written %02X, read back %02X).", at,
                  m_written.GetByte(at), job.image.ValidAddress(at) ? job.image.GetByte(at) : 0);
    std::string text = GTex().GetTextBlock("GI_SafeWrite_VerifyFailed") + " " + where;
    if (!m_backupPath.empty())
        text += "\n" + GTex().GetTextBlock("GI_SafeWrite_BackupKept") + "\n" + m_backupPath;
    platform::showMessage(title, text, platform::MsgIcon::Error, platform::MsgButtons::Ok);
}

// ---- undo, redo and compare -----------------------------------------------------------------

bool cuiMain::RecordStep(const std::string& name) {
    // While a set window is open nothing is recorded, and nothing pending is cleared.
    if (m_setWindow) return false;  // the set window's work becomes one step when it closes
    // False also when undo does not record, so the caller can keep the name pending; only a
    // recorded step clears it and schedules the warning check.
    if (!m_undo->Record(name)) return false;
    m_pendingStep.clear();
    StartWarningRefresh();
    return true;
}

void cuiMain::PlaceUndoActions() {
    // Puts Undo and Redo at the top of the Edit menu, creating a submenu for it if it has none.
    // Calling it again does nothing once they are there.
    if (!m_menu) return;
    QAction* edit = m_menu->Action(CL_Menu_Edit_Top);
    if (!edit) return;
    QMenu* menu = edit->menu();
    if (!menu) {
        menu = new QMenu(edit->text(), m_form);
        edit->setMenu(menu);
    }
    if (menu->actions().contains(m_undo->UndoAction())) return;
    QAction* first = menu->actions().isEmpty() ? nullptr : menu->actions().front();
    menu->insertAction(first, m_undo->UndoAction());
    menu->insertAction(first, m_undo->RedoAction());
    if (first) {
        // Named so MirrorMenu can find and delete it when it clears the Edit menu.
        QAction* separator = menu->insertSeparator(first);
        separator->setObjectName("UndoSeparator");
    }
}

void cuiMain::AfterUndo() {
    // A step that changed the model designation: the document was renewed, so are the views.
    if (m_doc.Designation() != m_settings.ModelType) {
        AfterDesignationChange();
        return;
    }
    // Sheets and tree show the image as it now is; the title its modified mark.
    RefreshTitle();
    // The open sheet is rebuilt from the image; 13, 36 and 9 are posted, and 36 and 9 refresh the
    // bank icons and the menu.
    ReopenSheet();
    if (Events()) {
        Events()->Post(13);
        Events()->Post(36);
        Events()->Post(9);
    }
    StartWarningRefresh();
    CheckModified();
}

cuiCompare* cuiMain::CompareWindow() const {
    return m_compare;
}

bool cuiMain::CmdCompareWith() {
    CommitEditing();
    std::string path;
    // A set compareDialog replaces the open dialog.
    if (compareDialog) {
        if (!compareDialog(path)) return false;
    } else if (!AskOpenPath(path)) {
        return false;
    }
    return CmdComparePath(path);
}

bool cuiMain::CmdComparePath(const std::string& path) {
    CommitEditing();
    // Built like the open document (same initial files and designation), so differences come from
    // the file's data alone.
    auto other = std::make_unique<indDocument>();
    other->SetInitialFolder(m_initialFolderUsed);
    other->BuildUp(m_doc.Designation());
    int result;
    {
        BusyCursor busy;
        result = other->OpenFile(path, true);
    }
    indDocument::Report(result);
    if (result != indDocument::kOk) return false;
    std::vector<indDifference> differences;
    {
        BusyCursor busy;
        differences = indCompare::Run(m_doc, *other);
    }
    // Only one compare window at a time: the previous one is deleted before the new one replaces
    // it, and closing deletes it and empties m_compare.
    delete m_compare.data();
    const QString mine = m_doc.Name().empty()
                             ? QStringLiteral("Untitled")
                             : QFileInfo(platform::fromAnsi(m_doc.Name())).fileName();
    auto* window = new cuiCompare(std::move(differences), cuiCompare::Use::Compare, mine,
                                  QFileInfo(platform::fromAnsi(path)).fileName(), m_form);
    window->setAttribute(Qt::WA_DeleteOnClose);
    connect(window, &cuiCompare::chosen, this,
            [this](const indDifference& d) { OpenDifference(d); });
    window->show();
    m_compare = window;
    return true;
}

bool cuiMain::OpenDifference(const indDifference& d) {
    // A range difference has no single cell to show.
    if (d.IsRange()) return false;
    // The sheet whose cell shows the key (a channel cell: the system's sheet) at its row: the
    // sheet the compare named, else the first of the tree's that has the cell.
    const std::vector<std::string> links =
        d.link.empty() ? TreeLinks() : std::vector<std::string>{d.link};
    // Each candidate sheet is opened in turn; one whose letter does not match the difference's is
    // skipped. Within a sheet the first cell showing the key (and, for a categorised difference,
    // the row as its argument) that the grid may move to wins. When nothing matches, the last
    // sheet tried stays open.
    for (const std::string& link : links) {
        if (!OpenSheetLink(link)) continue;
        if (d.sheetLetter &&
            (m_sheet->Parameter().empty() || m_sheet->Parameter()[0] != d.sheetLetter))
            continue;
        for (int r = 0; r < m_sheet->RowCount(); ++r) {
            for (int c = 0; c < m_sheet->ColCount(); ++c) {
                const cmcCellObj& cell = m_sheet->At(c, r).cell;
                if (cell.key != d.key) continue;
                if (d.category != CT_Null && cell.argument != d.row) continue;
                if (!m_sheet->MoveTo(c, r)) continue;
                return true;
            }
        }
    }
    return false;
}

// ---- other commands -------------------------------------------------------------------------

void cuiMain::CmdPortDialog() {
    dlgNumberEntry dialog(dlgNumberEntry::Kind::ComPort, m_settings.ComPort, m_form, portMap);
    if (dialog.exec() != QDialog::Accepted) return;
    // Clamped and announced by SetComPort.
    SetComPort(dialog.Value());
}

void cuiMain::SetComPort(int port) {
    // Clamped to 1..256; posting 2 refreshes the menu and the tool bar.
    m_settings.ComPort = std::clamp(port, 1, 256);
    if (Events()) Events()->Post(2);
}

void cuiMain::SetFontSize(int percentage) {
    // The percentage is taken as given; the open sheet is rebuilt at the new size.
    m_settings.FontSizePercentage = percentage;
    cuiSheet::SetFontPercent(percentage);
    ReopenSheet();
}

void cuiMain::ToggleToolBar() {
    if (!m_toolBar) return;
    m_settings.ToolbarVisible = !m_settings.ToolbarVisible;
    m_toolBar->Bar()->setVisible(m_settings.ToolbarVisible);
}

void cuiMain::ChangeModel(int designation) {
    CommitEditing();
    RecordStep(GTex().GetText("GI_Undo_Change"));  // what came before stays a step of its own
    // A refused change leaves the document and the views as they were, with the earlier step
    // already recorded.
    if (!m_doc.ChangeDesignation(designation, true)) return;
    AfterDesignationChange();
}

void cuiMain::AfterDesignationChange() {
    // The settings follow the document, so the designation is saved and AfterUndo can tell when a
    // later step changes it.
    m_settings.ModelType = m_doc.Designation();
    AfterDocumentChange(false);
    if (m_tree) {
        // The tree is rebuilt: nodes that do not apply to the designation go.
        m_tree.reset();
        BuildTree();
    }
}

void cuiMain::SetMakerMode(bool on) {
    if (on == m_makerMode) return;
    m_makerMode = on;
    // Later, from the event loop: the request may come from a key the tree is handling.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Nothing is rebuilt before BuildUI has made the tree; the new mode still applies to
            // the next build.
            if (!m_tree || !m_leftPanel) return;
            m_tree.reset();
            BuildTree();
        },
        Qt::QueuedConnection);
}

void cuiMain::ShowAbout() {
    if (!m_form) return;
    auto* about = new dlgAbout(m_form->windowIcon(), m_form);
    about->show();
}

void cuiMain::ShowHelpContents() {
    const std::string file = DataFolder(m_prefix) + "/" + GTex().GetText("GI_Sys_MyHelpFile");
    // Opens at the anchor "contents"; a missing help file shows nothing and the result is not
    // used.
    cuiHelpTopic::Show({file, "contents"}, file);
}

void cuiMain::SetStatus(const std::string& text, uint32_t textColour, uint32_t background) {
    if (m_status) m_status->Set(platform::fromAnsi(text), textColour, background);
}

std::string cuiMain::StatusText() const {
    return m_status ? platform::toAnsi(m_status->Text()) : std::string();
}

bool cuiMain::QueryClose() {
    // Refused while the form is disabled, which is the case while a clone runs.
    if (m_form && !m_form->isEnabled()) return false;
    CommitEditing();
    if (!ConfirmDiscard()) return false;
    if (m_form) {
        // The normal geometry is kept, so a maximised window comes back at its normal size and
        // place; the splitter and folder are saved as well.
        const QRect g =
            m_form->normalGeometry().isValid() ? m_form->normalGeometry() : m_form->geometry();
        m_settings.WinLeft = g.x();
        m_settings.WinTop = g.y();
        m_settings.WinWidth = g.width();
        m_settings.WinHeight = g.height();
    }
    if (m_leftPanel) m_settings.SplitterV = m_leftPanel->width();
    m_settings.CurrentDirectory = m_doc.CurrentDirectory();
    return true;
}

// ---- the cell handler's requests ------------------------------------------------------------

void cuiMain::RunCommand(Command command, int32_t argument) {
    switch (command) {
        case Command::New:
            CmdNew();
            break;
        case Command::Open:
            CmdOpen();
            break;
        case Command::Save:
            CmdSave();
            break;
        case Command::SaveAs:
            CmdSaveAs();
            break;
        case Command::PrintCurrent:
            StartPrint(false);
            break;
        case Command::PrintAll:
            StartPrint(true);
            break;
        case Command::OpenRecent:
            CmdOpenRecent(argument);
            break;
        case Command::Exit:
            // Queued, so the close runs after the cell handler that asked for it has returned.
            if (m_form) QMetaObject::invokeMethod(m_form, &QWidget::close, Qt::QueuedConnection);
            break;
        case Command::ToggleToolBar:
            ToggleToolBar();
            break;
        case Command::PortUsb:
            CmdPortDialog();
            break;
        case Command::CloneRead:
            CmdCloneRead();
            break;
        case Command::CloneWrite:
            CmdCloneWrite();
            break;
        case Command::CloneInfo:
            CmdCloneInfo();
            break;
        case Command::ModelType:
            ChangeModel(argument);
            break;
        case Command::HelpContents:
            ShowHelpContents();
            break;
    }
}

bool cuiMain::StartPrint(bool all) {
    // Posted before the check, so the in-place editor and popups are told to close even when there
    // is no sheet to print.
    if (Events()) Events()->Post(21);
    if (!m_sheet) return false;
    CommitEditing();
    // Print all takes every labelled tree sheet in tree order, but still needs an open sheet to
    // start.
    std::vector<std::string> links = all ? TreeLinks() : std::vector<std::string>{CurrentLink()};
    return m_printSession->Start(m_form, std::move(links), m_doc.Working());
}

// A preview of Print All's pages, offered right after Print All in its menu and enabled with it.
void cuiMain::AddPrintPreview() {
    // The menu holding Print All is found among the action's associated objects; without it there
    // is no preview.
    QAction* printAll = m_menu->Action(CL_Menu_File_Print_All);
    if (!printAll) return;
    QMenu* menu = nullptr;
    for (QObject* o : printAll->associatedObjects())
        if ((menu = qobject_cast<QMenu*>(o))) break;
    if (!menu) return;
    const QList<QAction*> actions = menu->actions();
    const qsizetype at = actions.indexOf(printAll);
    // The preview goes after Print All, or at the end when Print All is last or missing from the
    // list.
    QAction* before = at >= 0 && at + 1 < actions.size() ? actions[at + 1] : nullptr;
    auto* preview =
        new QAction(platform::fromAnsi(GTex().GetText("GI_Menu_File_PrintPreview")), menu);
    preview->setObjectName("PrintPreview");
    menu->insertAction(before, preview);
    preview->setEnabled(printAll->isEnabled());
    // Print All's enabled state is mirrored each time the action changes.
    QObject::connect(printAll, &QAction::changed, preview,
                     [printAll, preview] { preview->setEnabled(printAll->isEnabled()); });
    // The preview always covers all sheets, like Print All.
    QObject::connect(preview, &QAction::triggered, preview, [this] { PrintPreview(true); });
}

void cuiMain::PrintPreview(bool all) {
    // Needs an open sheet; the open editor is committed so the preview shows its value.
    if (!m_sheet) return;
    CommitEditing();
    const std::vector<std::string> links =
        all ? TreeLinks() : std::vector<std::string>{CurrentLink()};
    cuiPrintSession::Preview(m_form, links, m_doc.Working());
}

bool cuiMain::CanPrintCurrent() const {
    // False without an open sheet.
    return m_sheet && m_sheet->IsPrintable();
}

std::string cuiMain::RecentFile(int n) const {
    // An index outside the list gives an empty string.
    if (n < 0 || n >= static_cast<int>(m_settings.Recent.size())) return {};
    // As the File menu shows it: the file name alone when it lies in the current folder.
    const std::string& path = m_settings.Recent[static_cast<size_t>(n)];
    const QFileInfo info(platform::fromAnsi(path));
    const QString folder = QDir::cleanPath(platform::fromAnsi(m_doc.CurrentDirectory()));
    // Both folders cleaned and compared without case. Example: current folder "C:/Data" and entry
    // "c:/data/a.dat" give "a.dat"; an entry in another folder comes back as its full path.
    if (QString::compare(QDir::cleanPath(info.absolutePath()), folder, Qt::CaseInsensitive) == 0)
        return platform::toAnsi(info.fileName());
    return path;
}

int32_t cuiMain::GetSetting(Setting setting) const {
    switch (setting) {
        case Setting::FontSize:
            return m_settings.FontSizePercentage;
        case Setting::ToolBarVisible:
            // 0 when there is no tool bar, whatever the saved setting says.
            return m_toolBar && m_settings.ToolbarVisible ? 1 : 0;
        case Setting::Port:
            return m_settings.ComPort;
        case Setting::Speed:
            return m_settings.ComSpeedHigh;
        case Setting::ModelType:
            return m_doc.Designation();
    }
    return 0;
}

void cuiMain::SetSetting(Setting setting, int32_t value) {
    switch (setting) {
        case Setting::FontSize:
            SetFontSize(value);
            break;
        case Setting::Port:
            SetComPort(value);
            break;
        case Setting::Speed:
            m_settings.ComSpeedHigh = value ? 1 : 0;
            break;
        // These two are changed only through their own commands, not through this call.
        case Setting::ToolBarVisible:
        case Setting::ModelType:
            break;
    }
}

void cuiMain::OpenSheet(std::string_view link) {
    OpenSheetLink(std::string(link));
}

void cuiMain::OpenSetWindow(SetWindow window, int32_t channelIndex) {
    // Only one set window at a time, and none before the form exists.
    if (m_setWindow || !m_form) return;
    // The calling sheet's letter tells the channel's system: "L" LTR, otherwise Passport.
    const bool ltr = m_sheet && !m_sheet->Parameter().empty() && m_sheet->Parameter()[0] == 'L';
    const cuiSetWin::Kind kind = window == SetWindow::Repeaters    ? cuiSetWin::Kind::Repeaters
                                 : window == SetWindow::TalkGroups ? cuiSetWin::Kind::TalkGroups
                                                                   : cuiSetWin::Kind::BlackList;
    cmcCellCapsule asking;
    asking.servedArgument = channelIndex;
    // The window's work is one step, recorded when it closes with OK: what came before is a
    // step of its own, and nothing is recorded while it is open.
    RecordStep(GTex().GetText("GI_Undo_Change"));
    // The history position the window's work starts from; a cancel undoes back to it.
    m_setWindowStart = m_doc.History().Position();
    m_setWindow = new cuiSetWin(m_form, kind, channelIndex, ltr ? 1 : 0, &asking, &m_treeImages,
                                [this] { SetWindowClosed(); });
    // The step's name: "Edit" and the window's sheet title ("Edit Repeaters").
    m_setWindowStep = GTex().GetText("GI_Undo_Edit") + " " +
                      indFieldCaptions::SheetTitle(cuiSetWin::SheetKey(kind));
    // A repeater data load is a step of its own inside the window's work.
    connect(m_setWindow, &cuiSetWin::loadStarting, this,
            [this] { m_undo->Record(m_setWindowStep); });
    connect(m_setWindow, &cuiSetWin::loaded, this,
            [this] { m_undo->Record(GTex().GetText("GI_Undo_LoadRepeaters")); });
    m_setWindow->show();
    // The focus goes to the window's grid when it has one.
    if (cuiSheet* sheet = m_setWindow->Sheet(); sheet && sheet->Grid()) sheet->Grid()->setFocus();
}

void cuiMain::SetWindowClosed() {
    // Closing during teardown records nothing.
    if (m_tearingDown) return;
    // OK turns the window's work into one step under the name made when it opened.
    if (m_setWindow && m_setWindow->Accepted()) {
        m_undo->Record(m_setWindowStep);
    } else {
        // Cancelled: the channel is back as it was, and the steps taken inside the window (a
        // load) go with it, so that redo cannot bring them back.
        indUndo& history = m_doc.History();
        // The current state is recorded first, so even an unrecorded change inside the window can
        // be undone; undo then runs back to the start position, or until undo fails.
        history.Record("", m_doc.Working());
        while (history.Position() > m_setWindowStart && m_doc.Undo()) {
        }
        history.DropRedo();
        m_undo->Update();
    }
    StartWarningRefresh();
}

void cuiMain::ShowHelp(const std::string& helpFile, int32_t context) {
    // The handler names the file beside the program; an installed program keeps it with its
    // other run-time files.
    std::string file = helpFile;
    const std::string exe = platform::executableFolder() + "/";
    // Only a name that does not exist and lies under the executable's folder is moved:
    // "<exe>/HELP.HTM" becomes DataFolder plus "/HELP.HTM".
    if (!QFileInfo::exists(platform::fromAnsi(file)) && file.compare(0, exe.size(), exe) == 0)
        file = DataFolder(m_prefix) + "/" + file.substr(exe.size());
    cuiHelpTopic::Show(cuiHelpTopic::Resolve(file, context), file);
}

void cuiMain::RefreshTitleAndStatus() {
    CheckModified();
    RefreshTitle();
}

// ---- events ---------------------------------------------------------------------------------

void cuiMain::OnEvent(void* self, const cmcEvent& event) {
    // self is the pointer given at Subscribe.
    static_cast<cuiMain*>(self)->HandleEvent(event);
}

void cuiMain::HandleEvent(const cmcEvent& event) {
    // Questions are answered through AnswerQuestion and never reach the switch.
    if (event.mode == cmcEvMan::kQuestion) {
        AnswerQuestion(event.number);
        return;
    }
    switch (event.number) {
        case 2:
            if (Events()) {
                Events()->Post(9);
                Events()->Post(20);
            }
            break;
        case 3:
            ShowAbout();
            break;
        case 4:
            // The text and both colours come with the event; param1 and param2 hold the colour
            // codes.
            SetStatus(std::string(event.Text()), static_cast<uint32_t>(event.param1),
                      static_cast<uint32_t>(event.param2));
            break;
        case 9:
            if (m_menu) m_menu->Refresh();
            break;
        case 10:
            // Clearing the Edit menu would take Undo and Redo with it, so they are put back.
            if (m_menu) m_menu->ClearSubmenu(static_cast<int32_t>(event.param1));
            PlaceUndoActions();
            break;
        case 11:
            MirrorMenu(event);
            break;
        case 20:
            if (m_toolBar) m_toolBar->Refresh();
            break;
        case 27:
            // Nodes that only maker mode shows.
            if (m_tree && !m_makerMode)
                m_tree->RemoveNodes([](const cmcCellObj& cell) { return cell.Flag(4); });
            break;
        case 36:
            if (m_tree)
                m_tree->RefreshBankIcons(m_doc.Working(), [this](int bank) {
                    return bank >= 0 && bank < wa::kBlockCount ? BankChannels(bank) : 0;
                });
            break;
        default:
            break;
    }
}

void cuiMain::MirrorMenu(const cmcEvent& event) {
    if (!m_menu) return;
    // The event carries the sheet in param1, the submenu's key in param2 and the entry in its
    // text.
    const auto key = static_cast<int32_t>(event.param2);
    const std::string entry(event.Text());
    const bool fromSheet = m_sheet && event.param1 == reinterpret_cast<intptr_t>(m_sheet.get());
    // The "no item" menu only fills an Edit menu that is empty (Undo and Redo aside).
    QAction* edit = m_menu->Action(key);
    // Undo, Redo and their separator come out of the Edit menu first, so SubmenuEmpty judges it
    // without them; PlaceUndoActions puts them back on every path.
    if (edit && edit->menu() && key == CL_Menu_Edit_Top) {
        edit->menu()->removeAction(m_undo->UndoAction());
        edit->menu()->removeAction(m_undo->RedoAction());
        for (QAction* a : edit->menu()->actions())
            if (a->objectName() == "UndoSeparator") delete a;
    }
    // A request not from the open sheet fills only an empty submenu.
    if (!fromSheet && !m_menu->SubmenuEmpty(key)) return PlaceUndoActions();
    cuiSheet* sheet = fromSheet ? m_sheet.get() : nullptr;
    // The sheet may have been closed since the menu was filled.
    auto choose = [this, sheet](int32_t itemKey) {
        // Both callbacks check that the sheet is still the one open before using it.
        if (sheet && m_sheet.get() == sheet) sheet->MenuCommand(itemKey);
    };
    cuiQueryFn query;
    if (sheet)
        query = [this, sheet](cmcCellObj& item, std::string* caption) {
            return m_sheet.get() == sheet && sheet->QueryMenuItem(item, caption);
        };
    m_menu->FillSubmenu(key, entry, choose, query);
    PlaceUndoActions();
}

void cuiMain::AnswerQuestion(uint8_t number) {
    // Nothing is answered without an open sheet or the event manager.
    if (!m_sheet || !Events()) return;
    // A list sheet's parameter is its system letter and list number ("C 3").
    const std::string& parameter = m_sheet->Parameter();
    switch (number) {
        case 31: {
            // Question 31 takes the list number after the blank: "C 3" gives 3; values outside
            // 0..11 and parameters without a blank get no answer.
            const size_t blank = parameter.find(' ');
            if (blank == std::string::npos) return;
            const int list = std::atoi(parameter.c_str() + blank + 1);
            if (list >= 0 && list <= 11) Events()->Answer(list);
            break;
        }
        case 33: {
            const cuiSheet::Position p = m_sheet->CurrentPosition();
            // Question 33 answers with the current cell's argument; with no current cell there is
            // no answer.
            if (p.col < 0 || p.row < 0) return;
            Events()->Answer(m_sheet->At(p.col, p.row).cell.argument);
            break;
        }
        case 40:
            // Question 40 answers with the parameter's first letter as an unsigned byte.
            if (!parameter.empty()) Events()->Answer(static_cast<unsigned char>(parameter[0]));
            break;
        default:
            break;
    }
}

int cuiMain::BankChannels(int) const {
    // The channel counts per bank come with the bank sheet's list operations.
    return 0;
}

cuiSetWin* cuiMain::OpenedSetWindow() const {
    // nullptr when no set window is open.
    return m_setWindow.data();
}

void cuiMain::OpenSegmentEditor(cuiSheet& sheet, cmcCellCapsule& capsule,
                                const cmcEditRequest& request) {
    cuiGrid* grid = sheet.Grid();
    if (!grid) return;
    const cuiSheet::Position at = sheet.CurrentPosition();
    // The answer works only while the grid exists; it writes to the cell that was current when the
    // editor opened, even if the current cell moved since.
    QPointer<cuiGrid> alive(grid);
    // The result goes back to the cell as an entered text, while its sheet still exists.
    auto answer = [alive, &sheet, at](const std::string& text) {
        if (!alive) return;
        std::string entered = text;
        sheet.SendCapsule(at.col, at.row, 0, 0, &entered);
    };
    // Both editors open just below the cell's bottom-left corner, in screen coordinates.
    const QPoint below = grid->mapToGlobal(grid->CellRect(at.col, at.row).bottomLeft());
    const bool character = capsule.cell && capsule.cell->key == CL_CEdit;
    if (character) {
        const uint32_t pattern =
            static_cast<uint32_t>(std::strtoul(std::string(request.text).c_str(), nullptr, 16));
        auto* editor = new cuiCharEdit(m_form, pattern, [answer](uint32_t p) {
            char text[8];
            // The result goes back as four hex digits: 0x1A2B gives "1A2B", and 0x12345 gives
            // "2345".
            std::snprintf(text, sizeof text, "%04X", p & 0xFFFFu);
            answer(text);
        });
        m_charEditor = editor;
        editor->adjustSize();
        editor->move(below);
        editor->show();
        return;
    }
    // The selection flag comes from the request; the window edits the request's text and sends the
    // result through answer.
    auto* window = new cuiSegText(std::string(request.text), request.selectionLength > 0, &capsule,
                                  grid, answer, &m_treeImages);
    m_segText = window;
    window->move(below);
    window->show();
    window->activateWindow();
    window->TextBox()->setFocus();
}

cuiSegText* cuiMain::OpenedSegmentText() const {
    return m_segText.data();
}

cuiCharEdit* cuiMain::OpenedCharEditor() const {
    return m_charEditor.data();
}
