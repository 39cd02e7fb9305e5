/*
 * Edits one display character as a set of segments, each made of triangles, which the user toggles
 * with the left mouse button; the result is a bit pattern with segment i at bit count-1-i.
 * SegmentSet is built either from the triangle lines of the overlay text entry or, when no line
 * contains '|', from the segment painter's polygon outlines cut into fans; Bound records its
 * extent. The editor scales that extent into a 200-pixel box through ToScreen and FromScreen,
 * which ClickAt and Paint share. OK or Return copies the pattern out, closes and calls the commit
 * callback; Cancel or Escape only closes. The main form is disabled in between.
 */
#include "clone/ui/cuiCharEdit.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "clone/cells/cmcSegment.h"
#include "clone/text/cmcGTex.h"
#include "platform/QtPlatform.h"

namespace {

constexpr const char* kSegKey = "GI_PCG_Seg_Data";

// Collects the overlay entry's lines from index 0 until a line starting with '#', reading at most
// 1000 lines; an absent key gives an empty list.
std::vector<std::string> EntryLines() {
    std::vector<std::string> lines;
    if (!GTex().HasKey(kSegKey)) return lines;
    for (int n = 0; n < 1000; ++n) {
        std::string line = GTex().GetText(kSegKey, n);
        if (!line.empty() && line.front() == '#') break;
        lines.push_back(std::move(line));
    }
    return lines;
}

// Skips blanks; reads a signed integer; false when none.
bool ReadInt(const std::string& s, size_t& i, int& out) {
    while (i < s.size() && s[i] == ' ') ++i;
    // i moves only when digits were read, and strtol also accepts a sign. Example: "  -3|" from i
    // = 0 gives out = -3 and i = 4.
    const char* begin = s.c_str() + i;
    char* end = nullptr;
    const long v = std::strtol(begin, &end, 10);
    if (end == begin) return false;
    i += static_cast<size_t>(end - begin);
    out = static_cast<int>(v);
    return true;
}

// Skips blanks, then consumes c only if it comes next; on false, i stays just after the blanks.
bool Expect(const std::string& s, size_t& i, char c) {
    while (i < s.size() && s[i] == ' ') ++i;
    if (i >= s.size() || s[i] != c) return false;
    ++i;
    return true;
}

// Half the absolute cross product, which is the triangle's area whatever its winding.
double Area(QPointF a, QPointF b, QPointF c) {
    return std::abs((b.x() - a.x()) * (c.y() - a.y()) - (c.x() - a.x()) * (b.y() - a.y())) / 2.0;
}

// Paints the drawing area through its owner.
class AreaBox final : public QWidget {
  public:
    // Sized once to the fixed panel. Painting is delegated to the callback, and left clicks go to
    // the owner's ClickAt with a panel-relative point.
    AreaBox(cuiCharEdit* owner, std::function<void(QPainter&)> paint)
        : QWidget(owner), m_paint(std::move(paint)), m_owner(owner) {
        setFixedSize(cuiCharEdit::kArea, cuiCharEdit::kArea);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        m_paint(p);
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) m_owner->ClickAt(e->position().toPoint());
    }

  private:
    std::function<void(QPainter&)> m_paint;
    cuiCharEdit* m_owner;
};

}  // namespace

// With no points at all the sentinels stay, so max is below min and Scale falls back to 1.0.
void cuiCharEdit::SegmentSet::Bound() {
    minX = minY = 999999999;
    maxX = maxY = -999999999;
    for (const Segment& s : segments)
        for (const auto& t : s.triangles)
            for (const QPoint& p : t) {
                minX = std::min(minX, p.x());
                minY = std::min(minY, p.y());
                maxX = std::max(maxX, p.x());
                maxY = std::max(maxY, p.y());
            }
}

cuiCharEdit::SegmentSet cuiCharEdit::SegmentSet::FromTriangleLines(
    const std::vector<std::string>& lines) {
    SegmentSet set;
    for (const std::string& line : lines) {
        // Lines after one starting with '#' are ignored. Lines starting with "//", and lines whose
        // count is 0 or unreadable, add no segment, so they don't shift segment numbers.
        if (!line.empty() && line.front() == '#') break;
        if (line.rfind("//", 0) == 0) continue;
        size_t i = 0;
        int n = 0;
        if (!ReadInt(line, i, n) || n == 0) continue;
        Segment seg;
        // A negative count keeps the triangles in the extent, but the segment is never drawn or
        // clicked. Example: "1|(0,0)(10,0)(0,10)" gives one clickable segment with one triangle.
        seg.clickable = n > 0;
        for (int t = 0; t < std::abs(n); ++t) {
            std::array<QPoint, 3> tri;
            bool ok = Expect(line, i, '|');
            for (QPoint& p : tri) {
                int x = 0, y = 0;
                ok = ok && Expect(line, i, '(') && ReadInt(line, i, x) && Expect(line, i, ',') &&
                     ReadInt(line, i, y) && Expect(line, i, ')');
                p = QPoint(x, y);
            }
            // A malformed triangle ends the line; the segment is still added with the triangles
            // read before it.
            if (!ok) break;
            seg.triangles.push_back(tri);
        }
        set.segments.push_back(std::move(seg));
    }
    set.Bound();
    return set;
}

cuiCharEdit::SegmentSet cuiCharEdit::SegmentSet::FromOverlay() {
    const std::vector<std::string> lines = EntryLines();
    // A single '|' anywhere selects the triangle form for the whole entry.
    if (std::any_of(lines.begin(), lines.end(),
                    [](const std::string& l) { return l.find('|') != std::string::npos; }))
        return FromTriangleLines(lines);
    // The painter's outlines: each polygon cut into a fan of triangles, ten units a point.
    const cmcSegment::Geometry& g = cmcSegment::OverlayGeometry();
    SegmentSet set;
    for (int i = 0; i < cmcSegment::kSegments; ++i) {
        // Segment i takes the outline of bit kSegments-1-i, matching the pattern's bit order.
        const int bit = cmcSegment::kSegments - 1 - i;
        Segment seg;
        const auto& poly = g.polygons[bit];
        // Coordinates become integers at ten units per point, rounded half away from zero: 1.25
        // becomes 13.
        auto at = [&](size_t k) {
            return QPoint(static_cast<int>(std::lround(poly[k].x * 10)),
                          static_cast<int>(std::lround(poly[k].y * 10)));
        };
        // The fan starts from point 0, so a quadrilateral gives (0,1,2) and (0,2,3). An outline
        // with fewer than three points gives no triangles and an unclickable segment that still
        // holds its bit's place.
        for (size_t k = 1; k + 1 < poly.size(); ++k)
            seg.triangles.push_back({at(0), at(k), at(k + 1)});
        seg.clickable = !seg.triangles.empty();
        set.segments.push_back(std::move(seg));
    }
    set.Bound();
    return set;
}

// A top-level dialog window with no Qt parent. The caller's mainForm is only disabled, and a
// QPointer holds it so its deletion leaves null.
cuiCharEdit::cuiCharEdit(QWidget* mainForm, uint32_t pattern, std::function<void(uint32_t)> commit,
                         SegmentSet set)
    : QWidget(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::CustomizeWindowHint),
      m_set(std::move(set)),
      m_mainForm(mainForm),
      m_commit(std::move(commit)) {
    setWindowTitle(platform::fromAnsi(GTex().GetText("GI_AppInd_CharacterEditorCaption", 0)));
    const int count = static_cast<int>(m_set.segments.size());
    // Example with four segments and pattern 0b1010: segments 0 and 2 are on, 1 and 3 are off.
    for (int i = 0; i < count; ++i)
        m_set.segments[static_cast<size_t>(i)].on = (pattern >> (count - 1 - i)) & 1u;

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* drawing = new QFrame(this);
    drawing->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    drawing->setLineWidth(1);
    auto* drawingLayout = new QVBoxLayout(drawing);
    drawingLayout->setContentsMargins(5, 5, 5, 5);
    // Created with the editor as owner, then reparented into the frame; the owner pointer stays
    // the editor, for ClickAt.
    m_area = new AreaBox(this, [this](QPainter& p) { Paint(p); });
    m_area->setParent(drawing);
    drawingLayout->addWidget(m_area);
    layout->addWidget(drawing);

    auto* buttons = new QWidget(this);
    auto* buttonLayout = new QVBoxLayout(buttons);
    buttonLayout->setContentsMargins(5, 5, 5, 5);
    buttonLayout->setSpacing(4);
    buttonLayout->addStretch(1);
    auto* ok = new QPushButton(platform::fromAnsi(GTex().GetText("GI_AppInd_Button_OkCancel", 0)),
                               buttons);
    auto* cancel = new QPushButton(
        platform::fromAnsi(GTex().GetText("GI_AppInd_Button_OkCancel", 1)), buttons);
    ok->setFixedWidth(84);
    cancel->setFixedWidth(84);
    // OK is the default button; Return and Escape are also handled in keyPressEvent.
    ok->setDefault(true);
    buttonLayout->addWidget(ok);
    buttonLayout->addWidget(cancel);
    layout->addWidget(buttons);
    connect(ok, &QPushButton::clicked, this, [this] { Accept(); });
    connect(cancel, &QPushButton::clicked, this, [this] { Reject(); });
    if (m_mainForm) m_mainForm->setEnabled(false);
}

// Re-enables and activates the main form even when the editor is destroyed without Close.
cuiCharEdit::~cuiCharEdit() {
    if (m_mainForm) {
        m_mainForm->setEnabled(true);
        m_mainForm->activateWindow();
    }
}

// Inverse of the constructor's bit mapping.
uint32_t cuiCharEdit::Pattern() const {
    const int count = static_cast<int>(m_set.segments.size());
    uint32_t p = 0;
    for (int i = 0; i < count; ++i)
        if (m_set.segments[static_cast<size_t>(i)].on) p |= 1u << (count - 1 - i);
    return p;
}

// One factor for both axes keeps the aspect ratio, and the larger extent fills 180 pixels.
// Example: 360 by 90 units gives min(0.5, 2) = 0.5.
double cuiCharEdit::Scale() const {
    const int w = m_set.maxX - m_set.minX;
    const int h = m_set.maxY - m_set.minY;
    if (w <= 0 || h <= 0) return 1.0;
    return std::min(double(kScaleTo) / w, double(kScaleTo) / h);
}

// With the 10-pixel margin, the drawing spans 10 to 190 of the 200-pixel box. Example: minX 0,
// scale 0.5 and x 360 give 190.
QPoint cuiCharEdit::ToScreen(QPoint p) const {
    const double s = Scale();
    return QPoint(static_cast<int>((p.x() - m_set.minX) * s) + kMargin,
                  static_cast<int>((p.y() - m_set.minY) * s) + kMargin);
}

// Truncates toward zero: screen x 100 at scale 0.5 and minX 0 gives 180.
QPoint cuiCharEdit::FromScreen(QPoint p) const {
    const double s = Scale();
    return QPoint(static_cast<int>((p.x() - kMargin) / s) + m_set.minX,
                  static_cast<int>((p.y() - kMargin) / s) + m_set.minY);
}

// p is inside or on an edge when the three sub-triangles' areas add up to the whole; 0.01 absorbs
// floating-point rounding.
bool cuiCharEdit::InTriangle(QPointF p, const std::array<QPoint, 3>& t) {
    const QPointF a = t[0], b = t[1], c = t[2];
    return Area(a, b, c) + 0.01 >= Area(p, b, c) + Area(a, p, c) + Area(a, b, p);
}

// Segments are tried in list order. The first clickable one containing the point is toggled, and
// only the drawing area repaints.
bool cuiCharEdit::ClickAt(QPoint areaPoint) {
    const QPoint g = FromScreen(areaPoint);
    for (Segment& s : m_set.segments) {
        if (!s.clickable) continue;
        for (const auto& t : s.triangles) {
            if (InTriangle(g, t)) {
                s.on = !s.on;
                if (m_area) m_area->update();
                return true;
            }
        }
    }
    return false;
}

// Off segments are painted white on white, so only the on segments show; unclickable segments are
// never drawn. Pen and brush share the colour, so each outline matches its fill.
void cuiCharEdit::Paint(QPainter& p) const {
    p.fillRect(QRect(0, 0, kArea, kArea), Qt::white);
    for (const Segment& s : m_set.segments) {
        if (!s.clickable) continue;
        const QColor colour = s.on ? Qt::black : Qt::white;
        p.setPen(colour);
        p.setBrush(colour);
        for (const auto& t : s.triangles) {
            QPolygon poly;
            for (const QPoint& pt : t) poly << ToScreen(pt);
            p.drawPolygon(poly);
        }
    }
}

// Same painting as on screen, into a 200 by 200 RGB32 image.
QImage cuiCharEdit::Render() const {
    QImage image(kArea, kArea, QImage::Format_RGB32);
    QPainter p(&image);
    Paint(p);
    return image;
}

// m_closed stops a second Accept, or a Reject, after closing. The pattern and callback are taken
// before Close, and the callback runs after the window is hidden.
void cuiCharEdit::Accept() {
    if (m_closed) return;
    const uint32_t pattern = Pattern();
    auto commit = m_commit;
    Close();
    if (commit) commit(pattern);
}

void cuiCharEdit::Reject() {
    if (!m_closed) Close();
}

// The main form is enabled at once rather than in the destructor. deleteLater destroys the editor
// when control returns to the event loop.
void cuiCharEdit::Close() {
    m_closed = true;
    if (m_mainForm) m_mainForm->setEnabled(true);
    hide();
    deleteLater();
}

// Escape cancels, Return and Enter accept, and other keys go to QWidget.
void cuiCharEdit::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        Reject();
        return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        Accept();
        return;
    }
    QWidget::keyPressEvent(e);
}
