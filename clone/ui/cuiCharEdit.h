#pragma once
// The character editor: one user-defined display character drawn as segments that the user
// switches on and off with the left mouse button. Segment i stands for pattern bit
// (count - 1 - i). OK hands the pattern back to the cell that opened the editor; Cancel drops it.
// The main window is disabled while the editor is open.
//
// Geometry: the overlay entry GI_PCG_Seg_Data. In its triangle form each line is one segment,
// "n|(x,y)(x,y)(x,y)|..." with n triangles (a negative n: |n| triangles, not clickable); lines
// beginning with "//" or reading "0" are not counted. In the outline form the segment painter
// uses ("bit x,y x,y ..." polygons under a "width height" line) the polygons are cut into
// triangles, segment i taking the outlines of bit (15 - 1 - i).
#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QPushButton;

class cuiCharEdit : public QWidget {
    Q_OBJECT

  public:
    struct Segment {
        bool clickable = true;
        bool on = false;
        std::vector<std::array<QPoint, 3>> triangles;
    };
    struct SegmentSet {
        std::vector<Segment> segments;
        int minX = 999999999, minY = 999999999, maxX = -999999999, maxY = -999999999;
        void Bound();
        // Segment set of the overlay (triangle form, else the painter's outlines).
        static SegmentSet FromOverlay();
        static SegmentSet FromTriangleLines(const std::vector<std::string>& lines);
    };
    static constexpr int kArea = 200;  // drawing panel, pixels
    static constexpr int kScaleTo = 180;
    static constexpr int kMargin = 10;

    // commit receives the pattern on OK. mainForm is disabled while the editor lives.
    cuiCharEdit(QWidget* mainForm, uint32_t pattern, std::function<void(uint32_t)> commit,
                SegmentSet set = SegmentSet::FromOverlay());
    ~cuiCharEdit() override;

    uint32_t Pattern() const;
    const SegmentSet& Segments() const { return m_set; }
    double Scale() const;
    // Widget point of a geometry point, and the other way.
    QPoint ToScreen(QPoint p) const;
    QPoint FromScreen(QPoint p) const;
    // Switches the first clickable segment under a drawing-area point; false when none.
    bool ClickAt(QPoint areaPoint);
    // The drawing (the 200 x 200 paint box) as an image.
    QImage Render() const;
    QWidget* DrawingArea() const { return m_area; }
    void Accept();
    void Reject();

    static bool InTriangle(QPointF p, const std::array<QPoint, 3>& t);

  protected:
    void keyPressEvent(QKeyEvent* e) override;

  private:
    void Paint(QPainter& p) const;
    void Close();

    SegmentSet m_set;
    QPointer<QWidget> m_mainForm;
    std::function<void(uint32_t)> m_commit;
    QWidget* m_area = nullptr;
    bool m_closed = false;
};
