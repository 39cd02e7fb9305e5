#pragma once
// A set window: for one trunked channel, its repeater list ("R 9"), its talk groups ("G 8") or
// its ASID black list ("B 11") in a channel sheet of its own, under a teal header bar that names
// the channel, with OK and Cancel (and Load and Save for repeaters). The main window is disabled
// while it is open. Cancel, Escape and the close box undo the changes made to the channel since
// the window opened, after a confirmation; OK keeps them.
//
// Placement (position, size, maximised or not, cursor and scroll position) is kept per sheet key
// and restored when a window of the same kind opens again, pulled back onto the work area like
// the main window. The program's settings store keeps it across runs (the shell connects it);
// without one it is kept for the run of the program.
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clone/cells/cmcCellCapsule.h"
#include "clone/ui/cuiSheet.h"

class QLabel;
class QPushButton;
class cuiStMch;
struct cmcChannelListState;
struct cmcEvent;

class cuiSetWin : public QWidget {
    Q_OBJECT

  public:
    enum class Kind { Repeaters, TalkGroups, BlackList };
    struct Placement {
        QRect geometry;  // frame corner and client size of the normal (not maximised) window
        Qt::WindowStates state = Qt::WindowNoState;  // only "maximised" is restored
        cuiSheet::Position cursor;
    };
    // Where placements are kept, by sheet key.
    struct PlacementStore {
        std::function<std::optional<Placement>(const std::string& sheetKey)> load;
        std::function<void(const std::string& sheetKey, const Placement& placement)> store;
    };
    // Connects the settings store (an empty store: placements live for the run of the program,
    // in Placements()).
    static void SetPlacementStore(PlacementStore store);
    static std::map<std::string, Placement>& Placements();
    static std::optional<Placement> LoadPlacement(const std::string& sheetKey);

    static constexpr int kHeaderHeight = 24;
    static constexpr int kNameWidth = 70;

    // mainForm is disabled while the window lives; system is 1 for an LTR channel, otherwise 0
    // (Passport); asking is the capsule of the cell that opened the window (may be null).
    // afterClose runs once the window has closed (the main window restarts its warning
    // refresh there).
    cuiSetWin(QWidget* mainForm, Kind kind, int channel, int system, const cmcCellCapsule* asking,
              const std::vector<QIcon>* images, std::function<void()> afterClose);
    ~cuiSetWin() override;

    static const char* SheetKey(Kind kind);
    static const char* Parameter(Kind kind);

    Kind WindowKind() const { return m_kind; }
    int Channel() const { return m_channel; }
    cuiStMch* Sheet() const { return m_sheet.get(); }
    // The header texts right of the channel's name.
    std::vector<QString> HeaderTexts() const;
    QString ChannelName() const;
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }
    // Whether the channel record differs from the snapshot taken at opening.
    bool Changed() const;

    // OK: close and keep. Cancel: ask when changed; false when the user chose to stay.
    void Accept();
    bool Cancel();
    // Whether the window was closed with OK.
    bool Accepted() const { return m_accepted; }

  signals:
    // Around a repeater data load that is going to run, and after one that succeeded.
    void loadStarting();
    void loaded();

  protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

  private:
    static void OnEvent(void* self, const cmcEvent& e);
    void TakeSnapshot();
    void RestoreSnapshot();
    void Finish();
    void Place(const std::optional<Placement>& stored);
    QRect WorkArea() const;
    int32_t RecordAddress() const;

    Kind m_kind;
    int m_channel;
    int m_system;
    QPointer<QWidget> m_mainForm;
    std::function<void()> m_afterClose;
    std::unique_ptr<cmcChannelListState> m_savedState;
    QWidget* m_sheetPanel = nullptr;
    std::unique_ptr<cuiStMch> m_sheet;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    std::vector<QLabel*> m_headerLabels;
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> m_snapshot;
    bool m_finished = false;
    bool m_accepted = false;
};
