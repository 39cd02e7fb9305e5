#pragma once
// The tree pane: the editor's table of contents. Each node is a cell whose label holds a sheet
// link; selecting a node (after the change delay) sends its cell a capsule with key code 13,
// which opens the sheet. Overlay marks show where the warning check found errors or warnings;
// bank nodes show whether their bank is flagged and holds channels.
//
// Entry K of the overlay: K_BasicCell line 0 is the base cell (font and background); the lines
// of K_Body, up to a line beginning with "#", are the nodes, nested by the number of characters
// before each line's first "+".
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "clone/cells/cmcCellObj.h"
#include "clone/ui/cuiMenu.h"

class QIcon;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class cmcEeprom;

class cuiTree : public QObject {
    Q_OBJECT
  public:
    static constexpr int kWarningImage = 10;
    static constexpr int kErrorImage = 11;
    enum Mark { kNoMark = -1, kErrorMark = 0, kWarningMark = 1 };

    cuiTree(QWidget* panel, const std::string& key, cuiServeFn serve,
            const std::vector<QIcon>& images);
    ~cuiTree() override;

    QTreeWidget* Widget() const { return m_view; }
    // The cell of the selected node, or nullptr.
    cmcCellObj* SelectedCell() const;
    // Every node, in tree order (parents before their children).
    std::vector<QTreeWidgetItem*> Nodes() const;
    static cmcCellObj* CellOf(const QTreeWidgetItem* node);
    QTreeWidgetItem* NodeOfLink(const std::string& link) const;
    void Select(QTreeWidgetItem* node);

    // Selection changes reach the handler this many milliseconds later.
    void SetChangeDelay(int ms) { m_delay.setInterval(ms < 0 ? 0 : ms); }
    // When set, a selection whose link this returns true for is ignored (the sheet is shown).
    std::function<bool(const std::string& link)> isShown;
    // Called after a node was expanded or collapsed.
    std::function<void()> expandedOrCollapsed;

    // Overlay marks: errors win over warnings; a collapsed node is marked when a node below it
    // matched.
    void SetMarks(const std::vector<std::string>& errorLinks,
                  const std::vector<std::string>& warningLinks);
    Mark MarkOf(const QTreeWidgetItem* node) const;
    // What the checks found, as the tool tips of the nodes whose links they name (one line per
    // finding; other nodes lose theirs).
    void SetMarkNotes(const std::vector<std::pair<std::string, std::string>>& linkAndLine);

    // Bank nodes ([St_ChBank]...,Bank N): image 4 + 2 x flag + (1 when the bank holds channels).
    // The flag is bit (7 - N mod 8) of image byte 326 + N / 8 for N up to 15, else 0.
    void RefreshBankIcons(const cmcEeprom& image, const std::function<int(int bank)>& channels);
    static int BankImage(const cmcEeprom& image, int bank, int channelCount);
    // Removes the nodes (and their children) for which drop returns true.
    void RemoveNodes(const std::function<bool(const cmcCellObj& cell)>& drop);

    // Sends the selected node's cell its command now (as the delay's end does).
    void ActivateSelected();

  private:
    void Build(const std::vector<cuiBodyLine>& lines, size_t& index, QTreeWidgetItem* parent);
    void ApplyIcon(QTreeWidgetItem* node);
    bool MarkNode(QTreeWidgetItem* node, const std::vector<std::string>& links, Mark mark);

    cuiServeFn m_serve;
    const std::vector<QIcon>& m_images;
    QPointer<QTreeWidget> m_view;
    cmcCellObj m_base;
    std::vector<std::unique_ptr<cmcCellObj>> m_cells;
    QTimer m_delay;
};
