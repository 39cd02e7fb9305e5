/*
 * Shows a sheet body as a one-column tree. The constructor parses the body's indented lines into
 * cell objects that m_cells owns, and each node keeps a raw pointer to its cell in a custom data
 * role. Changing the current node starts a zero-delay timer whose timeout serves the selected
 * cell's link as an Enter keypress. Marks, tooltips and bank images are later laid over the nodes
 * through the same stored cells and a second data role, and ApplyIcon recomposes a node's icon
 * whenever its mark or image changes.
 */
#include "clone/ui/cuiTree.h"

#include <QHeaderView>
#include <QIcon>
#include <QPainter>
#include <QStringList>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "clone/cells/cmcCellCapsule.h"
#include "clone/image/cmcEeprom.h"
#include "clone/text/cmcGTex.h"
#include "clone/ui/cuiPaint.h"
#include "platform/QtPlatform.h"

namespace {

// Data roles under column 0 holding the node's cell pointer and its Mark value.
constexpr int kCellRole = Qt::UserRole + 1;
constexpr int kMarkRole = Qt::UserRole + 2;

// Empty for a null cell or a cell without a label, so label-less nodes compare equal to an empty
// string.
std::string LabelOf(const cmcCellObj* cell) {
    return cell && cell->label ? *cell->label : std::string();
}

// The node's picture with the mark painted over its lower right quarter.
QIcon WithMark(const QIcon& base, const QIcon& mark) {
    QIcon out;
    // Painted at 16, 24 and 32 pixels so the combined icon has a pixmap near each common size;
    // both layers fill the whole square.
    for (int size : {16, 24, 32}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        base.paint(&p, QRect(0, 0, size, size));
        mark.paint(&p, QRect(0, 0, size, size));
        p.end();
        out.addPixmap(pm);
    }
    return out;
}

}  // namespace

cuiTree::cuiTree(QWidget* panel, const std::string& key, cuiServeFn serve,
                 const std::vector<QIcon>& images)
    : m_serve(std::move(serve)), m_images(images), m_view(new QTreeWidget(panel)) {
    // Reuses the panel's layout if it has one, else gives the panel a margin-less vertical layout
    // to hold the view.
    QLayout* layout = panel->layout();
    if (!layout) {
        layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    layout->addWidget(m_view);
    m_view->setHeaderHidden(true);
    m_view->setColumnCount(1);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);

    // The basic cell supplies the view's font and base colour and is the base for every node's
    // cell.
    m_base.ParseItem(GTex().GetText(key + "_BasicCell"));
    if (m_base.font) m_view->setFont(cuiPaint::Font(*m_base.font));
    if (m_base.colour != cmcCellObj::kDefaultColour) {
        QPalette pal = m_view->palette();
        pal.setColor(QPalette::Base, cuiPaint::Colour(m_base.colour, pal));
        m_view->setPalette(pal);
    }
    const std::vector<cuiBodyLine> lines = cuiReadBody(key);
    size_t index = 0;
    while (index < lines.size()) Build(lines, index, nullptr);
    if (m_view->topLevelItemCount() > 0) m_view->topLevelItem(0)->setExpanded(true);

    m_delay.setSingleShot(true);
    m_delay.setInterval(0);
    connect(&m_delay, &QTimer::timeout, this, &cuiTree::ActivateSelected);
    // A zero-interval single-shot timer defers activation until control returns to the event loop;
    // several changes in one pass restart it and activate once.
    connect(m_view, &QTreeWidget::currentItemChanged, this, [this] { m_delay.start(); });
    auto changed = [this] {
        if (expandedOrCollapsed) expandedOrCollapsed();
    };
    connect(m_view, &QTreeWidget::itemExpanded, this, changed);
    connect(m_view, &QTreeWidget::itemCollapsed, this, changed);
}

cuiTree::~cuiTree() {
    // Stopping the timer keeps a pending activation from running on a tree being destroyed.
    m_delay.stop();
    delete m_view.data();
}

// Builds siblings at the first line's level under parent. Deeper lines become children of the
// latest sibling through a recursive call sharing index, and a shallower line ends the call. E.g.
// levels 0, 1, 1, 0 give A with two children, then B. Deeper lines before any sibling are skipped.
void cuiTree::Build(const std::vector<cuiBodyLine>& lines, size_t& index, QTreeWidgetItem* parent) {
    const int level = lines[index].level;
    QTreeWidgetItem* last = nullptr;
    while (index < lines.size()) {
        const cuiBodyLine& line = lines[index];
        if (line.level < level) return;
        if (line.level > level) {
            if (!last) {
                ++index;
                continue;
            }
            Build(lines, index, last);
            continue;
        }
        // The node holds the raw address, which stays valid as m_cells grows because each cell is
        // a separate heap object.
        auto cell = std::make_unique<cmcCellObj>();
        cell->ParseItem(line.markup, nullptr, &m_base);
        auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_view);
        node->setText(0, platform::fromAnsi(cell->displayText));
        node->setData(0, kCellRole, QVariant::fromValue(static_cast<void*>(cell.get())));
        node->setData(0, kMarkRole, static_cast<int>(kNoMark));
        m_cells.push_back(std::move(cell));
        ApplyIcon(node);
        last = node;
        ++index;
    }
}

cmcCellObj* cuiTree::CellOf(const QTreeWidgetItem* node) {
    if (!node) return nullptr;
    return static_cast<cmcCellObj*>(node->data(0, kCellRole).value<void*>());
}

cmcCellObj* cuiTree::SelectedCell() const {
    return CellOf(m_view->currentItem());
}

// Pre-order, depth first, top-level nodes in order.
std::vector<QTreeWidgetItem*> cuiTree::Nodes() const {
    std::vector<QTreeWidgetItem*> out;
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* n) {
        out.push_back(n);
        for (int i = 0; i < n->childCount(); ++i) walk(n->child(i));
    };
    for (int i = 0; i < m_view->topLevelItemCount(); ++i) walk(m_view->topLevelItem(i));
    return out;
}

// The first node in pre-order whose label equals link; an empty link matches the first label-less
// node.
QTreeWidgetItem* cuiTree::NodeOfLink(const std::string& link) const {
    for (QTreeWidgetItem* n : Nodes()) {
        if (LabelOf(CellOf(n)) == link) return n;
    }
    return nullptr;
}

void cuiTree::Select(QTreeWidgetItem* node) {
    m_view->setCurrentItem(node);
}

void cuiTree::ActivateSelected() {
    cmcCellObj* cell = SelectedCell();
    // Nothing happens for label-less cells, or when isShown reports the link as already shown.
    if (!cell || !cell->label || cell->label->empty()) return;
    if (isShown && isShown(*cell->label)) return;
    cmcCellCapsule capsule;
    capsule.cell = cell;
    capsule.keyCode = cmcCellCapsule::kKeyEnter;
    if (m_serve) m_serve(capsule);
}

void cuiTree::ApplyIcon(QTreeWidgetItem* node) {
    const cmcCellObj* cell = CellOf(node);
    const int index = cell ? cell->imageIndex : -1;
    QIcon icon;
    if (index >= 0 && index < static_cast<int>(m_images.size()))
        icon = m_images[static_cast<size_t>(index)];
    // Error marks overlay kErrorImage and warnings kWarningImage. An overlay index outside the
    // image list is left off, and a missing base image leaves an empty base.
    const int mark = node->data(0, kMarkRole).toInt();
    const int markImage = mark == kErrorMark ? kErrorImage : kWarningImage;
    if (mark != kNoMark && markImage < static_cast<int>(m_images.size()))
        icon = WithMark(icon, m_images[static_cast<size_t>(markImage)]);
    node->setIcon(0, icon);
}

cuiTree::Mark cuiTree::MarkOf(const QTreeWidgetItem* node) const {
    return node ? static_cast<Mark>(node->data(0, kMarkRole).toInt()) : kNoMark;
}

// Children are visited first. A node takes the mark when its own label is listed, or when a listed
// node lies below it while it is collapsed, so the mark stays visible. The return value passes a
// match up through expanded ancestors too.
bool cuiTree::MarkNode(QTreeWidgetItem* node, const std::vector<std::string>& links, Mark mark) {
    bool below = false;
    for (int i = node->childCount() - 1; i >= 0; --i)
        below |= MarkNode(node->child(i), links, mark);
    const std::string label = LabelOf(CellOf(node));
    const bool listed =
        !label.empty() && std::find(links.begin(), links.end(), label) != links.end();
    const bool marked = listed || (below && node->childCount() > 0 && !node->isExpanded());
    if (marked) node->setData(0, kMarkRole, static_cast<int>(mark));
    return listed || below;
}

void cuiTree::SetMarks(const std::vector<std::string>& errorLinks,
                       const std::vector<std::string>& warningLinks) {
    const std::vector<QTreeWidgetItem*> nodes = Nodes();
    for (QTreeWidgetItem* n : nodes) n->setData(0, kMarkRole, static_cast<int>(kNoMark));
    // Warnings go first and errors second, so a node in both lists ends with the error mark; marks
    // reflect the expansion state at this call.
    for (int i = m_view->topLevelItemCount() - 1; i >= 0; --i)
        MarkNode(m_view->topLevelItem(i), warningLinks, kWarningMark);
    for (int i = m_view->topLevelItemCount() - 1; i >= 0; --i)
        MarkNode(m_view->topLevelItem(i), errorLinks, kErrorMark);
    for (QTreeWidgetItem* n : nodes) ApplyIcon(n);
}

void cuiTree::SetMarkNotes(const std::vector<std::pair<std::string, std::string>>& linkAndLine) {
    // Every node's tooltip is rewritten, so nodes without matches are cleared; several lines for
    // one link are joined by newlines.
    for (QTreeWidgetItem* n : Nodes()) {
        const std::string link = LabelOf(CellOf(n));
        QStringList lines;
        if (!link.empty())
            for (const auto& [l, line] : linkAndLine)
                if (l == link) lines << platform::fromAnsi(line);
        n->setToolTip(0, lines.join('\n'));
    }
}

int cuiTree::BankImage(const cmcEeprom& image, int bank, int channelCount) {
    int flag = 0;
    // Banks 0 to 15 read one bit each from bytes 326 and 327, high bit first: bank 9 is bit 6 of
    // byte 327. The result is 4, plus 2 for a set bit, plus 1 when the bank has channels, so bank
    // 9 with its bit set and 3 channels gives 7. Other banks read no bit.
    if (bank >= 0 && bank <= 15) flag = (image.GetByte(326 + bank / 8) >> (7 - bank % 8)) & 1;
    return 4 + 2 * flag + (channelCount > 0 ? 1 : 0);
}

void cuiTree::RefreshBankIcons(const cmcEeprom& image,
                               const std::function<int(int bank)>& channels) {
    for (QTreeWidgetItem* n : Nodes()) {
        cmcCellObj* cell = CellOf(n);
        const std::string label = LabelOf(cell);
        static const std::string kClass = "[St_ChBank]";
        // Only St_ChBank labels whose text after the first comma is Bank, optional spaces and
        // digits are changed, e.g. "[St_ChBank],Bank 3" gives bank 3.
        if (label.compare(0, kClass.size(), kClass) != 0) continue;
        const size_t comma = label.find(',');
        if (comma == std::string::npos) continue;
        std::string param = label.substr(comma + 1);
        if (param.compare(0, 4, "Bank") != 0) continue;
        size_t p = 4;
        while (p < param.size() && param[p] == ' ') ++p;
        int bank = 0;
        bool digits = false;
        // Accumulation stops once the value reaches 100000, keeping it within int.
        while (p < param.size() && param[p] >= '0' && param[p] <= '9' && bank < 100000) {
            bank = bank * 10 + (param[p++] - '0');
            digits = true;
        }
        if (!digits) continue;
        // Without a channel callback every bank counts as having no channels.
        cell->imageIndex = BankImage(image, bank, channels ? channels(bank) : 0);
        ApplyIcon(n);
    }
}

// Children are visited from last to first so that deleting one leaves the indexes still to visit
// unchanged. A dropped node's whole subtree goes with it and is not walked, while its cells stay
// in m_cells.
void cuiTree::RemoveNodes(const std::function<bool(const cmcCellObj& cell)>& drop) {
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* parent) {
        for (int i = parent->childCount() - 1; i >= 0; --i) {
            QTreeWidgetItem* child = parent->child(i);
            const cmcCellObj* cell = CellOf(child);
            if (cell && drop(*cell))
                delete child;
            else
                walk(child);
        }
    };
    for (int i = m_view->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* top = m_view->topLevelItem(i);
        const cmcCellObj* cell = CellOf(top);
        if (cell && drop(*cell))
            delete top;
        else
            walk(top);
    }
}
