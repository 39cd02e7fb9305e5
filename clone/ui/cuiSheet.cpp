#include "clone/ui/cuiSheet.h"

#include <QLineEdit>
#include <QMenu>

#include "clone/text/cmcGTex.h"
#include "clone/ui/cuiGrid.h"
#include "clone/ui/cuiSelectPopup.h"

cuiSheetLink cuiSheetLink::Parse(std::string_view link) {
    cuiSheetLink l;
    std::string_view name = link;
    if (const auto comma = link.find(','); comma != std::string_view::npos) {
        name = link.substr(0, comma);
        l.parameter = std::string(link.substr(comma + 1));
        l.hasParameter = true;
    }
    const auto open = name.find('[');
    if (open != std::string_view::npos) {
        const auto close = name.find(']', open + 1);
        if (close == std::string_view::npos) {
            l.linkClass = std::string(name.substr(open + 1));
            return l;
        }
        l.linkClass = std::string(name.substr(open + 1, close - open - 1));
        l.key = std::string(name.substr(close + 1));
    } else {
        const auto close = name.find(']');
        l.key = std::string(close == std::string_view::npos ? name : name.substr(close + 1));
    }
    return l;
}

std::unique_ptr<cuiSheet> cuiSheet::Create(QWidget* container, const std::string& link,
                                           const std::vector<QIcon>* images,
                                           const cmcCellCapsule* parentCapsule, int32_t initialKey,
                                           int32_t initialArgument) {
    const cuiSheetLink l = cuiSheetLink::Parse(link);
    auto sheet = std::make_unique<cuiSheet>(container, parentCapsule, initialKey, initialArgument,
                                            GTex(), l.key, images);
    sheet->SetLinkText(link);
    sheet->SetParameter(l.parameter);
    return sheet;
}

void cuiSheet::RegisterClass(const std::string&, Factory) {}

cuiSheet::cuiSheet(QWidget* container, const cmcCellCapsule* parentCapsule, int32_t initialKey,
                   int32_t initialArgument, cmcGTex& table, std::string sheetKey,
                   const std::vector<QIcon>* images)
    : m_table(table),
      m_container(container),
      m_sheetKey(std::move(sheetKey)),
      m_initialKey(initialKey),
      m_initialArgument(initialArgument),
      m_images(images) {
    if (parentCapsule) m_parentCapsule = std::make_unique<cmcCellCapsule>(*parentCapsule);
}

cuiSheet::~cuiSheet() = default;
void cuiSheet::SetParameter(const std::string& parameter) {
    m_parameter = parameter;
}
void cuiSheet::Show() {}
void cuiSheet::StyleItem(std::string_view) {}
void cuiSheet::Directive(std::string_view) {}
void cuiSheet::Layout() {}
void cuiSheet::LoadBaseCell() {}
void cuiSheet::ParseRows() {}
void cuiSheet::FillCells() {}
void cuiSheet::BeginRow(int) {}
void cuiSheet::BeginCell(int, int) {}
std::string cuiSheet::PrintTitle() {
    return m_title;
}
bool cuiSheet::IsPrintable() {
    return !m_noPrint;
}
cuiSheet::Position cuiSheet::CurrentPosition() const {
    return {};
}
int cuiSheet::FullWidth() const {
    return 0;
}
int cuiSheet::FullHeight() const {
    return 0;
}
cuiSheet::Slot& cuiSheet::At(int col, int row) {
    return m_slots[row * m_cols + col];
}
void cuiSheet::Navigate(int, int) {}
bool cuiSheet::MoveTo(int, int) {
    return false;
}
uint8_t cuiSheet::SendCapsule(int, int, int32_t, int32_t, const std::string*) {
    return 0;
}
void cuiSheet::OpenEditor(const std::string&, int, int) {}
void cuiSheet::CloseEditor(bool) {}
bool cuiSheet::EditorVisible() const {
    return false;
}
void cuiSheet::InvalidateChanged(const cmcCellCapsule&, uint32_t) {}
void cuiSheet::RebuildCellMenu(bool) {}
void cuiSheet::SetPrinting(int displayScale, int printFontSize) {
    m_printing = true;
    m_scale = displayScale;
    m_printFontSize = printFontSize;
}
int cuiSheet::ColWidth(int) const {
    return 0;
}
int cuiSheet::RowHeight(int) const {
    return 0;
}
void cuiSheet::DrawCell(QPainter&, int, int, const QRect&) {}
void cuiSheet::SetFontPercent(int) {}
int cuiSheet::FontPercent() {
    return 100;
}
void cuiSheet::SetDesignationSource(std::function<int()>) {}
void cuiSheet::SetDefaultHandler(cuiCellServe) {}
void cuiSheet::SetSegmentEditorOpener(SegmentEditorFn) {}
void cuiSheet::BaseDirective(std::string_view) {}
void cuiSheet::FillRow(int, const std::string&) {}
void cuiSheet::MeasureCell(int, int) {}
