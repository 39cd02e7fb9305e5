/*
 * Builds a menu bar and a tool bar from text-table entries: <key>_BasicCell gives a base cell and
 * the lines of <key>_Body each give one item's cell, nested by the position of '+'. Every item is
 * backed by a cmcCellObj owned here, and actions keep raw pointers to these cells. Choosing an
 * item sends its cell to the serve function with the Enter key code, then refreshes. Refreshing
 * queries each cell with key code 0 and shows the checked, hidden, disabled and caption bits it
 * answers. FillSubmenu fills one submenu with mirrored popup items that keep separate lists and
 * are answered through a query function.
 */
#include "clone/ui/cuiMenu.h"

#include <QAction>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include "clone/cells/cmcCellCapsule.h"
#include "clone/text/cmcGTex.h"
#include "platform/QtPlatform.h"

namespace {

// The state bits a query can answer; they are cleared before asking, so any bit set afterwards
// comes from the handler.
constexpr uint8_t kQueryBits =
    cmcCellObj::kChecked | cmcCellObj::kHidden | cmcCellObj::kDisabled | cmcCellObj::kHasCaption;

QString Caption(const cmcCellObj& cell) {
    return platform::fromAnsi(cell.displayText);
}

// Asks the handler about a cell: clears the answered bits, sends key code 0.
void Query(const cuiServeFn& serve, cmcCellObj& cell, std::string* caption) {
    cell.state &= static_cast<uint8_t>(~kQueryBits);
    cmcCellCapsule capsule;
    capsule.cell = &cell;
    capsule.keyCode = cmcCellCapsule::kKeyNone;
    if (serve) serve(capsule);
    // The handler's caption answer comes back in the capsule, not in the cell.
    if (caption) *caption = capsule.displayText;
}

void Command(const cuiServeFn& serve, cmcCellObj& cell) {
    cmcCellCapsule capsule;
    capsule.cell = &cell;
    capsule.keyCode = cmcCellCapsule::kKeyEnter;
    if (serve) serve(capsule);
}

// Shows an answered state on an item.
void ApplyState(QAction& action, uint8_t s, const std::string& answered) {
    // An item that is checked now stays checkable for this round so setChecked(false) can clear
    // it; on the next refresh, with the bit still clear, it stops being checkable.
    action.setCheckable((s & cmcCellObj::kChecked) != 0 || action.isChecked());
    action.setChecked((s & cmcCellObj::kChecked) != 0);
    action.setVisible((s & cmcCellObj::kHidden) == 0);
    action.setEnabled((s & cmcCellObj::kDisabled) == 0);
    // The caption changes only when the handler flagged one and gave non-empty text; setText runs
    // only on a real change.
    if ((s & cmcCellObj::kHasCaption) && !answered.empty()) {
        const QString text = platform::fromAnsi(answered);
        if (text != action.text()) action.setText(text);
    }
}

QIcon ImageOf(const std::vector<QIcon>* images, int index) {
    // A negative or out-of-range index gives a null icon, so a cell without an image shows none.
    if (!images || index < 0 || index >= static_cast<int>(images->size())) return {};
    return (*images)[static_cast<size_t>(index)];
}

}  // namespace

// Reads body lines in order until one starts with '#'. The level is the index of the first '+': "
// +&Save" gives level 2 with markup "&Save". Lines without '+' are skipped.
std::vector<cuiBodyLine> cuiReadBody(const std::string& key) {
    std::vector<cuiBodyLine> lines;
    const std::string body = key + "_Body";
    for (int n = 0;; ++n) {
        const std::string text = GTex().GetText(body, n);
        if (!text.empty() && text[0] == '#') break;
        const size_t plus = text.find('+');
        if (plus == std::string::npos) continue;
        lines.push_back({static_cast<int>(plus), text.substr(plus + 1)});
    }
    return lines;
}

// ---- cuiMenu -------------------------------------------------------------------------------

cuiMenu::cuiMenu(QMenuBar* bar, const std::string& key, cuiServeFn serve,
                 const std::vector<QIcon>* images)
    : m_bar(bar), m_serve(std::move(serve)), m_images(images) {
    // Each item is parsed against this base cell.
    m_base.ParseItem(GTex().GetText(key + "_BasicCell"));
    const std::vector<cuiBodyLine> lines = cuiReadBody(key);
    size_t index = 0;
    while (index < lines.size()) Build(lines, index, bar, nullptr);
}

cuiMenu::~cuiMenu() = default;

// Separators keep their cell in m_cells but not in m_items, so they are never queried or chosen;
// *submenu is always left null.
QAction* cuiMenu::AddItem(const cuiBodyLine& line, QMenuBar* bar, QMenu* menu, QMenu** submenu) {
    auto cell = std::make_unique<cmcCellObj>();
    cell->ParseItem(line.markup, nullptr, &m_base);
    const QString caption = Caption(*cell);
    QAction* action = nullptr;
    *submenu = nullptr;
    if (caption == "-") {
        action = menu ? menu->addSeparator() : bar->addSeparator();
        m_cells.push_back(std::move(cell));
        return action;
    }
    if (menu) {
        action = menu->addAction(caption);
    } else {
        action = bar->addAction(caption);
    }
    if (cell->label && !cell->label->empty())
        action->setShortcut(QKeySequence(platform::fromAnsi(*cell->label)));
    action->setIcon(ImageOf(m_images, cell->imageIndex));
    // The icon is shown inside menus only when the cell names an image.
    action->setIconVisibleInMenu(cell->imageIndex >= 0);
    cmcCellObj* raw = cell.get();
    m_cells.push_back(std::move(cell));
    m_items.push_back({action, raw});
    // Choose finds the cell again from the action.
    connect(action, &QAction::triggered, this, [this, action] { Choose(action); });
    return action;
}

void cuiMenu::Build(const std::vector<cuiBodyLine>& lines, size_t& index, QMenuBar* bar,
                    QMenu* menu) {
    // This call's level is the level of its first line.
    const int level = lines[index].level;
    QAction* last = nullptr;
    while (index < lines.size()) {
        const cuiBodyLine& line = lines[index];
        if (line.level < level) return;
        // Deeper lines form the submenu of the item added last. Deeper lines that come before any
        // item are skipped. For levels 0,1,1,0 the result is item A, a submenu of A with two
        // items, then item B.
        if (line.level > level) {
            // The submenu of the item just added.
            if (!last) {
                ++index;
                continue;
            }
            QMenu* sub = last->menu();
            if (!sub) {
                // The submenu's parent is the enclosing menu, or the bar at the top level.
                sub = new QMenu(last->text(), menu ? static_cast<QWidget*>(menu) : bar);
                last->setMenu(sub);
                // States are asked for each time the submenu opens.
                connect(sub, &QMenu::aboutToShow, this, &cuiMenu::Refresh);
            }
            // The recursive call advances index past the submenu, and continue re-examines the
            // line it stopped at.
            Build(lines, index, bar, sub);
            continue;
        }
        QMenu* unused = nullptr;
        last = AddItem(line, bar, menu, &unused);
        ++index;
    }
}

void cuiMenu::RefreshItem(Item& item) {
    if (!item.action || !item.cell) return;
    std::string answered;
    Query(m_serve, *item.cell, &answered);
    ApplyState(*item.action, item.cell->state, answered);
    // The icon is set again because the answer may change imageIndex.
    item.action->setIcon(ImageOf(m_images, item.cell->imageIndex));
}

// Mirrored items are answered by m_mirrorQuery rather than the serve function. A false answer
// restores the cell's previous state, so the item keeps what it showed before.
void cuiMenu::RefreshMirror() {
    if (!m_mirrorQuery) return;
    for (Item& item : m_mirrorItems) {
        if (!item.action || !item.cell) continue;
        const uint8_t before = item.cell->state;
        item.cell->state &= static_cast<uint8_t>(~kQueryBits);
        std::string answered;
        if (!m_mirrorQuery(*item.cell, &answered)) {
            item.cell->state = before;
            continue;
        }
        ApplyState(*item.action, item.cell->state, answered);
    }
}

void cuiMenu::Refresh() {
    for (Item& item : m_items) RefreshItem(item);
    RefreshMirror();
}

// A negative argument matches any argument; the first match in build order wins.
QAction* cuiMenu::Action(int32_t key, int32_t argument) const {
    for (const Item& item : m_items) {
        if (item.action && item.cell->key == key &&
            (argument < 0 || item.cell->argument == argument))
            return item.action;
    }
    return nullptr;
}

cmcCellObj* cuiMenu::CellOf(QAction* action) const {
    for (const Item& item : m_items) {
        if (item.action == action) return item.cell;
    }
    return nullptr;
}

std::vector<QAction*> cuiMenu::Actions() const {
    std::vector<QAction*> out;
    for (const Item& item : m_items) {
        if (item.action) out.push_back(item.action);
    }
    return out;
}

void cuiMenu::Choose(QAction* action) {
    cmcCellObj* cell = CellOf(action);
    if (!cell) return;
    // A submenu's parent item carries no command of its own.
    if (action->menu()) return;
    // The command may destroy this menu, so the refresh runs only while it still exists.
    QPointer<cuiMenu> alive(this);
    Command(m_serve, *cell);
    if (alive) Refresh();
}

// All mirror items are dropped, whichever submenu they were in, so at most one submenu is mirrored
// at a time.
void cuiMenu::ClearSubmenu(int32_t key) {
    QAction* action = Action(key);
    if (!action || !action->menu()) return;
    action->menu()->clear();
    m_mirrorItems.clear();
    m_mirrorCells.clear();
    m_mirrorQuery = nullptr;
}

// Also true when no item has this key or the item has no submenu.
bool cuiMenu::SubmenuEmpty(int32_t key) const {
    QAction* action = Action(key);
    return !action || !action->menu() || action->menu()->actions().isEmpty();
}

void cuiMenu::FillSubmenu(int32_t key, const std::string& entry,
                          const std::function<void(int32_t itemKey)>& choose, cuiQueryFn query) {
    QAction* action = Action(key);
    if (!action) return;
    QMenu* sub = action->menu();
    if (!sub) {
        sub = new QMenu(action->text(), m_bar);
        action->setMenu(sub);
    }
    // The submenu may have been made elsewhere; its states are asked for whenever it opens.
    connect(sub, &QMenu::aboutToShow, this, &cuiMenu::Refresh, Qt::UniqueConnection);
    // The old actions go with clear(), and the mirror lists are emptied with them, so no pointers
    // to discarded cells remain.
    sub->clear();
    m_mirrorItems.clear();
    m_mirrorCells.clear();
    m_mirrorQuery = std::move(query);
    cmcCellObj base;
    if (GTex().HasKey(entry + "_BasicCell")) base.ParseItem(GTex().GetText(entry + "_BasicCell"));
    // Without a body the submenu stays empty, but the query is kept.
    if (!GTex().HasKey(entry + "_Body")) return;
    // One level: the popup menus of cells are flat lists.
    for (const cuiBodyLine& line : cuiReadBody(entry)) {
        auto cell = std::make_unique<cmcCellObj>();
        cell->ParseItem(line.markup, nullptr, &base);
        const QString caption = platform::fromAnsi(cell->displayText);
        if (caption == "-") {
            sub->addSeparator();
            continue;
        }
        QAction* item = sub->addAction(caption);
        if (cell->label && !cell->label->empty())
            item->setShortcut(QKeySequence(platform::fromAnsi(*cell->label)));
        // The parsed disabled bit is shown first; RefreshMirror below applies the query's answer.
        item->setEnabled((cell->state & cmcCellObj::kDisabled) == 0);
        const int32_t itemKey = cell->key;
        // A mirrored item calls choose with its cell's key instead of serving the cell.
        connect(item, &QAction::triggered, this, [this, choose, itemKey] {
            QPointer<cuiMenu> alive(this);
            if (choose) choose(itemKey);
            if (alive) RefreshMirror();
        });
        m_mirrorItems.push_back({item, cell.get()});
        m_mirrorCells.push_back(std::move(cell));
    }
    // The initial states are asked for at once, not only when the submenu opens.
    RefreshMirror();
}

// ---- cuiToolBar ----------------------------------------------------------------------------

cuiToolBar::cuiToolBar(QToolBar* bar, const std::string& key, cuiServeFn serve,
                       const std::vector<QIcon>& images)
    : m_bar(bar), m_serve(std::move(serve)), m_images(images) {
    m_base.ParseItem(GTex().GetText(key + "_BasicCell"));
    // A 4-pixel left margin and none on the other sides.
    bar->setContentsMargins(4, 0, 0, 0);
    // The buttons stand in line order; "-" is a gap, "/" a line break point (the bar does not
    // wrap, so it shows as a narrow gap).
    // Tool-bar lines carry no level: each whole line is a button's cell.
    for (int n = 0;; ++n) {
        // Tool-bar lines are parsed whole, with no '+' level.
        const std::string line = GTex().GetText(key + "_Body", n);
        if (!line.empty() && line[0] == '#') break;
        auto cell = std::make_unique<cmcCellObj>();
        cell->ParseItem(line, nullptr, &m_base);
        const QString caption = platform::fromAnsi(cell->displayText);
        if (caption == "-" || caption == "/") {
            bar->addSeparator();
            m_cells.push_back(std::move(cell));
            continue;
        }
        QAction* action = bar->addAction(ImageOf(&m_images, cell->imageIndex), caption);
        // The tooltip drops '&' accelerator marks: "&Open" becomes "Open".
        action->setToolTip(QString(caption).remove('&'));
        cmcCellObj* raw = cell.get();
        m_cells.push_back(std::move(cell));
        m_buttons.push_back({action, raw});
        // The raw cell pointer stays valid because m_cells owns the cell for the tool bar's
        // lifetime.
        connect(action, &QAction::triggered, this, [this, raw] {
            QPointer<cuiToolBar> alive(this);
            // A check button's own toggling is undone; the state answer decides.
            Command(m_serve, *raw);
            if (alive) Refresh();
        });
    }
}

cuiToolBar::~cuiToolBar() = default;

void cuiToolBar::Refresh() {
    for (Button& b : m_buttons) {
        if (!b.action) continue;
        Query(m_serve, *b.cell, nullptr);
        const uint8_t s = b.cell->state;
        const bool checked = (s & cmcCellObj::kChecked) != 0;
        // After a button has been checked once it stays checkable; later answers only check or
        // uncheck it.
        if (checked) b.action->setCheckable(true);
        b.action->setChecked(checked);
        b.action->setEnabled((s & cmcCellObj::kDisabled) == 0);
        b.action->setIcon(ImageOf(&m_images, b.cell->imageIndex));
    }
}

// As in the menu: a negative argument matches any argument, and the first button in line order
// wins.
QAction* cuiToolBar::Action(int32_t key, int32_t argument) const {
    for (const Button& b : m_buttons) {
        if (b.action && b.cell->key == key && (argument < 0 || b.cell->argument == argument))
            return b.action;
    }
    return nullptr;
}

std::vector<QAction*> cuiToolBar::Actions() const {
    std::vector<QAction*> out;
    for (const Button& b : m_buttons) {
        if (b.action) out.push_back(b.action);
    }
    return out;
}
