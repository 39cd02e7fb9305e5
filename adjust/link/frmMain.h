#pragma once
// The adjust utility's main window: title and progress, the port state label, the console list,
// the two read-out lists, the parameter text boxes, three command buttons and the File and
// Option menus. Its task runs once per poll tick of the serial form: it steps the sequence and
// the model operations and refreshes the menu checks and the port label.
//
// Positions and sizes are kept in twips (1/1440 inch) and converted at the screen's resolution.
#include <QMainWindow>
#include <array>
#include <cstdint>
#include <string>

#include "adjust/link/clsCmcCld3Sequence.h"
#include "adjust/link/frmCom.h"

class QFrame;
class QLabel;
class QListWidget;
class QMenu;
class QAction;
class QPlainTextEdit;
class QPushButton;
class clsIndOpBase;

class frmMain : public QMainWindow, public frmComHost, public clsCmcCld3SequenceHost {
    Q_OBJECT

  public:
    static constexpr int kFormWidthTwips = 9525;
    static constexpr int kMarginTwips = 120;
    static constexpr int kButtonWidthTwips = 1800;
    static constexpr int kButtonHeightTwips = 330;
    static constexpr int kMaxAutoRelease = 5;

    frmMain(frmCom& com, clsCmcCld3Sequence& seq);
    ~frmMain() override;

    // Connects the model operations and runs Form_Initialize (port 1, no automatic release).
    void attachOps(clsIndOpBase* ops);
    // Before the model operations go away.
    void detachOps() { m_ops = nullptr; }
    // Caption, title, form texts and the first layout; the window is sized and placed once.
    void Form_Load();
    // Lays the controls out again (after their contents changed size).
    void Relayout() { FormLayout(); }

    int16_t ComPortNo() const { return m_comPortNo; }
    void setComPortNo(int16_t port);
    int16_t ComAutoRelease() const { return m_comAutoRelease; }
    void setComAutoRelease(int16_t index);

    // frmComHost
    void task() override;
    void ShowComError() override;
    void saveData(clsCmcProfileIO& prof) override;
    void loadData(clsCmcProfileIO& prof) override;
    bool idle() const override;
    // clsCmcCld3SequenceHost
    void MsgBoxCloneErr(clsCmcCld3Sequence& seq) override;
    bool RigOpFunc_CheckSubNameLegal(const std::string& nameS) override;

    void mnuFileExit_Click();
    void mnuOptSelCom_Click(int index);
    void mnuOptionSelAutoRelease_Click(int index);
    void cmd00_Click(int index);

    // Window height for a screen height, both in twips.
    static int FormHeightTwips(int screenHeightTwips);
    // "COM 2: CLOSE" and the like.
    static std::string PortStateText(int16_t port, bool open);

    // Controls, owned by the window; the model operations fill them.
    QLabel* lblTitle = nullptr;
    QLabel* lblComBusy = nullptr;
    QLabel* lblComPath = nullptr;
    QLabel* lblProgress = nullptr;
    QListWidget* lboConsole = nullptr;
    std::array<QListWidget*, 2> lbo01{};
    QPlainTextEdit* txtDispPara = nullptr;
    QPlainTextEdit* txtAllData = nullptr;
    std::array<QPushButton*, 3> cmd00{};
    std::array<QFrame*, 4> fra01{};
    std::array<QFrame*, 2> linSepa{};
    QMenu* mnuFileTop = nullptr;
    QAction* mnuFileExit = nullptr;
    QMenu* mnuOptionTop = nullptr;
    QMenu* mnuOptionComPort = nullptr;
    std::array<QAction*, 5> mnuOptSelCom{};  // 1..4
    QMenu* mnuOptionAutoRelease = nullptr;
    std::array<QAction*, kMaxAutoRelease + 1> mnuOptionSelAutoRelease{};
    QAction* mnuOptionChangeLog = nullptr;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void buildControls();
    void buildMenus();
    void Form_Resize();
    void FormLayout();
    void refreshMenus();
    void refreshPortLabel();
    void refreshPortPaths();
    void showPortPath();
    bool lboConsole_KeyDown(int key, bool shift);
    int ConsoleRowHeight() const;
    // The window height at which the console shows every line.
    int FullConsoleHeight() const;
    // The width a text box needs to show its longest line whole.
    static int TextWidth(const QPlainTextEdit* box);
    int tw(int twips) const;  // horizontal twips to pixels
    int th(int twips) const;  // vertical twips to pixels

    frmCom& m_com;
    clsCmcCld3Sequence& m_seq;
    clsIndOpBase* m_ops = nullptr;
    int16_t m_comPortNo = 1;
    int16_t m_comAutoRelease = 0;
    bool m_sized = false;
    bool m_closed = false;
    std::string m_portPath;
    std::string m_shownPortText;
    bool m_shownOpen = false;
};
