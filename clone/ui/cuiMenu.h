#pragma once
// Main menu and tool bar built from the overlay. Every item is a cell: its caption, shortcut
// (the cell's label read as a key name) and image index come from the cell's definition, and
// the cell handler answers a state query (key code 0) and a command (key code 13) for it.
//
// Entry K of the overlay:
//   K_BasicCell   line 0: the base cell of every item
//   K_Body        one item per line up to a line beginning with "#"; the characters before the
//                 first "+" give the item's level, the text after it is the item's cell markup.
//                 A deeper line builds the submenu of the item above it.
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "clone/cells/cmcCellObj.h"

class QAction;
class QIcon;
class QMenu;
class QMenuBar;
class QToolBar;
class QWidget;
class cmcCellCapsule;

// Sends a capsule to whoever serves the cells (the cell handler); returns its result byte.
using cuiServeFn = std::function<uint8_t(cmcCellCapsule& capsule)>;

// Asks the owner of a mirrored popup menu about one of its items: a state query answered for
// the owner's current cell. False when the owner cannot answer now (the state is left as it was).
using cuiQueryFn = std::function<bool(cmcCellObj& cell, std::string* caption)>;

// One line of a K_Body entry: its level and markup.
struct cuiBodyLine {
    int level = 0;
    std::string markup;
};
// Reads the lines of key + "_Body" up to the first line beginning with "#"; lines without "+"
// are left out.
std::vector<cuiBodyLine> cuiReadBody(const std::string& key);

class cuiMenu : public QObject {
    Q_OBJECT
  public:
    // Builds the items of entry key into the menu bar.
    cuiMenu(QMenuBar* bar, const std::string& key, cuiServeFn serve,
            const std::vector<QIcon>* images = nullptr);
    ~cuiMenu() override;

    // State query for every item (mirrored items included): checked, hidden, disabled, caption
    // that follows the answer.
    void Refresh();
    // The action of the first item whose cell has key (and argument, unless -1).
    QAction* Action(int32_t key, int32_t argument = -1) const;
    cmcCellObj* CellOf(QAction* action) const;
    // Every action with a cell, in build order.
    std::vector<QAction*> Actions() const;
    // Empties the submenu of the item with key.
    void ClearSubmenu(int32_t key);
    // Fills the submenu of the item with key from entry + "_Body" (a popup menu mirrored, as the
    // Edit menu mirrors the current cell's); choosing an item calls choose with the item's key.
    // With query, the items' states follow its answers: when the submenu opens, on Refresh and
    // after every choice; without, they keep the states of their definitions.
    void FillSubmenu(int32_t key, const std::string& entry,
                     const std::function<void(int32_t itemKey)>& choose, cuiQueryFn query = {});
    // Whether the submenu of the item with key holds no items.
    bool SubmenuEmpty(int32_t key) const;
    // Chooses an item as a click would.
    void Choose(QAction* action);

  private:
    struct Item {
        QPointer<QAction> action;
        cmcCellObj* cell = nullptr;
    };
    void Build(const std::vector<cuiBodyLine>& lines, size_t& index, QMenuBar* bar, QMenu* menu);
    QAction* AddItem(const cuiBodyLine& line, QMenuBar* bar, QMenu* menu, QMenu** submenu);
    void RefreshItem(Item& item);
    void RefreshMirror();

    QMenuBar* m_bar;
    cuiServeFn m_serve;
    const std::vector<QIcon>* m_images;
    cmcCellObj m_base;
    std::vector<std::unique_ptr<cmcCellObj>> m_cells;
    std::vector<Item> m_items;
    std::vector<std::unique_ptr<cmcCellObj>> m_mirrorCells;
    std::vector<Item> m_mirrorItems;
    cuiQueryFn m_mirrorQuery;
};

class cuiToolBar : public QObject {
    Q_OBJECT
  public:
    cuiToolBar(QToolBar* bar, const std::string& key, cuiServeFn serve,
               const std::vector<QIcon>& images);
    ~cuiToolBar() override;

    // State query for every button: check button shown down when checked, disabled.
    void Refresh();
    QAction* Action(int32_t key, int32_t argument = -1) const;
    std::vector<QAction*> Actions() const;
    QToolBar* Bar() const { return m_bar; }

  private:
    struct Button {
        QPointer<QAction> action;
        cmcCellObj* cell = nullptr;
    };
    QToolBar* m_bar;
    cuiServeFn m_serve;
    const std::vector<QIcon>& m_images;
    cmcCellObj m_base;
    std::vector<std::unique_ptr<cmcCellObj>> m_cells;
    std::vector<Button> m_buttons;
};
