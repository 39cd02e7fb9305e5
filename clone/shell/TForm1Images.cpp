#include "clone/shell/TForm1Images.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace TForm1Images {

namespace {

using Draw = std::function<void(QPainter&)>;

const QColor kInk(40, 40, 48);
const QColor kRadio(58, 64, 76);
const QColor kScreen(150, 210, 160);

// Pictures are drawn in a 16 x 16 grid and rendered at each size from that drawing.
QIcon Render(const Draw& draw) {
    QIcon icon;
    for (int size : {16, 20, 24, 32, 48, 64}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / 16.0, size / 16.0);
        draw(p);
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

void Radio(QPainter& p, qreal x, qreal y, qreal s) {
    // A hand-held transceiver: antenna, body, display and keypad.
    p.setPen(QPen(kInk, 0.6));
    p.setBrush(kInk);
    p.drawRect(QRectF(x + 1.2 * s, y, 1.2 * s, 4 * s));
    p.setBrush(kRadio);
    p.drawRoundedRect(QRectF(x, y + 3.5 * s, 7 * s, 12 * s), 1.2 * s, 1.2 * s);
    p.setBrush(kScreen);
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(x + 1 * s, y + 5 * s, 5 * s, 3 * s));
    p.setBrush(QColor(200, 200, 210));
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 2; ++c)
            p.drawRect(QRectF(x + (1.3 + 2.6 * c) * s, y + (9.5 + 2.4 * r) * s, 1.8 * s, 1.4 * s));
    }
}

void Arrow(QPainter& p, QPointF from, QPointF to, const QColor& colour) {
    p.setPen(QPen(colour, 2.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(from, to);
    const QPointF d = to - from;
    const qreal len = std::hypot(d.x(), d.y());
    const QPointF u = d / len, n(-u.y(), u.x());
    QPolygonF head;
    head << to + u * 1.5 << to - u * 1.8 + n * 2.2 << to - u * 1.8 - n * 2.2;
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(head);
}

void Page(QPainter& p, const QColor& paper, bool lines, bool grid) {
    QPainterPath path;
    path.moveTo(2.5, 0.5);
    path.lineTo(10.5, 0.5);
    path.lineTo(13.5, 3.5);
    path.lineTo(13.5, 15.5);
    path.lineTo(2.5, 15.5);
    path.closeSubpath();
    p.setPen(QPen(kInk, 1.0));
    p.setBrush(paper);
    p.drawPath(path);
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF() << QPointF(10.5, 0.5) << QPointF(10.5, 3.5) << QPointF(13.5, 3.5));
    p.setPen(QPen(QColor(90, 110, 150), 0.9));
    if (lines) {
        for (qreal y = 6; y <= 13; y += 2.3) p.drawLine(QPointF(4.5, y), QPointF(11.5, y));
    }
    if (grid) {
        for (qreal y = 6; y <= 13.5; y += 2.5) p.drawLine(QPointF(4, y), QPointF(12, y));
        for (qreal x = 4; x <= 12; x += 4) p.drawLine(QPointF(x, 6), QPointF(x, 13.5));
    }
}

void Folder(QPainter& p, bool open) {
    p.setPen(QPen(QColor(150, 110, 20), 1.0));
    p.setBrush(QColor(240, 200, 80));
    QPainterPath back;
    back.moveTo(0.5, 3.5);
    back.lineTo(5.5, 3.5);
    back.lineTo(7, 5);
    back.lineTo(14.5, 5);
    back.lineTo(14.5, 13.5);
    back.lineTo(0.5, 13.5);
    back.closeSubpath();
    p.drawPath(back);
    if (open) {
        p.setBrush(QColor(252, 224, 120));
        p.drawPolygon(QPolygonF() << QPointF(2.5, 7.5) << QPointF(15.5, 7.5) << QPointF(13.5, 13.5)
                                  << QPointF(0.5, 13.5));
    } else {
        p.drawLine(QPointF(0.5, 6.5), QPointF(14.5, 6.5));
    }
}

void Digit(QPainter& p, const QRectF& r, const QString& text, const QColor& colour) {
    QFont f("DejaVu Sans");
    f.setBold(true);
    f.setPixelSize(static_cast<int>(r.height()));
    p.setFont(f);
    p.setPen(colour);
    p.drawText(r, Qt::AlignCenter, text);
}

void ComPlug(QPainter& p, int n) {
    // A nine-pin serial connector with the port number below it.
    p.setPen(QPen(kInk, 0.8));
    p.setBrush(QColor(170, 180, 195));
    p.drawPolygon(QPolygonF() << QPointF(1, 1.5) << QPointF(15, 1.5) << QPointF(13, 7.5)
                              << QPointF(3, 7.5));
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    for (int k = 0; k < 5; ++k) p.drawEllipse(QPointF(3.6 + 2.2 * k, 3.6), 0.6, 0.6);
    for (int k = 0; k < 4; ++k) p.drawEllipse(QPointF(4.7 + 2.2 * k, 5.7), 0.6, 0.6);
    Digit(p, QRectF(3, 8, 10, 8), QString::number(n), QColor(20, 80, 170));
}

void Bank(QPainter& p, int n) {
    static const QColor colours[6] = {QColor(90, 140, 220), QColor(80, 170, 90),
                                      QColor(220, 140, 40), QColor(190, 70, 160),
                                      QColor(60, 160, 170), QColor(200, 70, 60)};
    p.setPen(QPen(colours[n].darker(150), 1.0));
    p.setBrush(colours[n].lighter(130));
    p.drawRoundedRect(QRectF(3.5, 0.5, 12, 10), 1.5, 1.5);
    p.setBrush(colours[n]);
    p.drawRoundedRect(QRectF(0.5, 4.5, 12, 11), 1.5, 1.5);
    Digit(p, QRectF(0.5, 5, 12, 10), QString::number(n), Qt::white);
}

void WarnMark(QPainter& p) {
    // Drawn in the bottom-right corner, so it can lie over another picture.
    p.setPen(QPen(QColor(120, 90, 0), 0.8));
    p.setBrush(QColor(255, 200, 0));
    p.drawPolygon(QPolygonF() << QPointF(11.5, 7) << QPointF(16, 15.5) << QPointF(7, 15.5));
    p.setPen(QPen(Qt::black, 1.3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(11.5, 9.8), QPointF(11.5, 12.6));
    p.drawPoint(QPointF(11.5, 14.3));
}

void ErrorMark(QPainter& p) {
    p.setPen(QPen(QColor(120, 0, 0), 0.8));
    p.setBrush(QColor(220, 30, 30));
    p.drawEllipse(QPointF(11.5, 11.5), 4.3, 4.3);
    p.setPen(QPen(Qt::white, 1.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(9.8, 9.8), QPointF(13.2, 13.2));
    p.drawLine(QPointF(13.2, 9.8), QPointF(9.8, 13.2));
}

Draw DrawingOf(Picture pic) {
    switch (pic) {
        case Picture::Bar_Com1:
            return [](QPainter& p) { ComPlug(p, 1); };
        case Picture::Bar_Com2:
            return [](QPainter& p) { ComPlug(p, 2); };
        case Picture::Bar_Com3:
            return [](QPainter& p) { ComPlug(p, 3); };
        case Picture::Bar_Com4:
            return [](QPainter& p) { ComPlug(p, 4); };
        case Picture::Bar_File_New:
            return [](QPainter& p) { Page(p, Qt::white, false, false); };
        case Picture::Bar_File_Open:
            return [](QPainter& p) { Folder(p, true); };
        case Picture::Bar_File_Save:
            return [](QPainter& p) {
                p.setPen(QPen(kInk, 1.0));
                p.setBrush(QColor(50, 90, 170));
                p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 1, 1);
                p.setBrush(Qt::white);
                p.drawRect(QRectF(4, 1.5, 8, 5));
                p.setBrush(QColor(200, 200, 210));
                p.drawRect(QRectF(4, 9.5, 8, 5));
            };
        case Picture::Bar_Clone_Read:
            return [](QPainter& p) {
                Radio(p, 0.5, 0, 1.0);
                Arrow(p, QPointF(8.5, 6), QPointF(13.5, 12), QColor(20, 150, 50));
            };
        case Picture::Bar_Clone_Write:
            return [](QPainter& p) {
                Radio(p, 0.5, 0, 1.0);
                Arrow(p, QPointF(15, 12), QPointF(9.5, 6.5), QColor(210, 50, 30));
            };
        case Picture::Bar_Clone_Info:
            return [](QPainter& p) {
                Radio(p, 0.5, 0, 1.0);
                p.setPen(QPen(QColor(20, 60, 150), 0.8));
                p.setBrush(QColor(60, 120, 220));
                p.drawEllipse(QPointF(11.8, 11.5), 4, 4);
                Digit(p, QRectF(8.8, 8, 6, 7), "i", Qt::white);
            };
        case Picture::Bar_Pcg_Pen:
            return [](QPainter& p) {
                p.setPen(QPen(kInk, 0.8));
                p.setBrush(QColor(240, 190, 60));
                p.drawPolygon(QPolygonF() << QPointF(11.5, 1) << QPointF(15, 4.5)
                                          << QPointF(5, 14.5) << QPointF(1.5, 11));
                p.setBrush(QColor(250, 220, 170));
                p.drawPolygon(QPolygonF()
                              << QPointF(1.5, 11) << QPointF(5, 14.5) << QPointF(0.5, 15.5));
            };
        case Picture::Bar_Pcg_Fill:
            return [](QPainter& p) {
                p.setPen(QPen(kInk, 0.8));
                p.setBrush(QColor(200, 200, 210));
                p.drawPolygon(QPolygonF() << QPointF(6, 1.5) << QPointF(13, 8.5) << QPointF(7.5, 14)
                                          << QPointF(0.5, 7));
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(30, 110, 220));
                p.drawEllipse(QPointF(13.8, 12.5), 1.8, 2.6);
            };
        case Picture::Bar_Pcg_Slider:
            return [](QPainter& p) {
                p.setPen(QPen(kInk, 1.2));
                p.drawLine(QPointF(1, 8), QPointF(15, 8));
                p.setBrush(QColor(60, 120, 220));
                p.drawRoundedRect(QRectF(6, 3, 4, 10), 1, 1);
            };
        case Picture::Tree_Rig:
            return [](QPainter& p) { Radio(p, 4.5, 0, 1.0); };
        case Picture::Tree_Folder01:
            return [](QPainter& p) { Folder(p, false); };
        case Picture::Tree_Note01:
            return [](QPainter& p) { Page(p, Qt::white, true, false); };
        case Picture::Tree_Note02:
            return [](QPainter& p) { Page(p, QColor(255, 250, 215), false, true); };
        case Picture::Tree_Bank0:
            return [](QPainter& p) { Bank(p, 0); };
        case Picture::Tree_Bank1:
            return [](QPainter& p) { Bank(p, 1); };
        case Picture::Tree_Bank2:
            return [](QPainter& p) { Bank(p, 2); };
        case Picture::Tree_Bank3:
            return [](QPainter& p) { Bank(p, 3); };
        case Picture::Tree_Bank4:
            return [](QPainter& p) { Bank(p, 4); };
        case Picture::Tree_Bank5:
            return [](QPainter& p) { Bank(p, 5); };
        case Picture::Tree_WarnW_RB:
            return WarnMark;
        case Picture::Tree_WarnE_RB:
            return ErrorMark;
    }
    return [](QPainter&) {};
}

}  // namespace

QIcon Make(Picture picture) {
    return Render(DrawingOf(picture));
}

QString Name(Picture picture) {
    static const char* const names[kPictureCount] = {
        "Bar_Com1",      "Bar_Com2",      "Bar_Com3",       "Bar_Com4",        "Bar_File_New",
        "Bar_File_Open", "Bar_File_Save", "Bar_Clone_Read", "Bar_Clone_Write", "Bar_Clone_Info",
        "Bar_Pcg_Pen",   "Bar_Pcg_Fill",  "Bar_Pcg_Slider", "Tree_Rig",        "Tree_Folder01",
        "Tree_Note01",   "Tree_Note02",   "Tree_Bank0",     "Tree_Bank1",      "Tree_Bank2",
        "Tree_Bank3",    "Tree_Bank4",    "Tree_Bank5",     "Tree_WarnW_RB",   "Tree_WarnE_RB"};
    return QString("imgIcon_") + names[static_cast<int>(picture)];
}

std::vector<QIcon> TreeList() {
    using P = Picture;
    std::vector<QIcon> list;
    for (P p : {P::Tree_Rig, P::Tree_Folder01, P::Tree_Note01, P::Tree_Note02, P::Tree_Bank0,
                P::Tree_Bank1, P::Tree_Bank2, P::Tree_Bank3, P::Tree_Bank4, P::Tree_Bank5,
                P::Tree_WarnW_RB, P::Tree_WarnE_RB}) {
        list.push_back(Make(p));
    }
    return list;
}

std::vector<QIcon> ToolBarList() {
    using P = Picture;
    std::vector<QIcon> list;
    for (P p : {P::Bar_File_New, P::Bar_File_Open, P::Bar_File_Save, P::Bar_Com1, P::Bar_Com2,
                P::Bar_Com3, P::Bar_Com4, P::Bar_Clone_Read, P::Bar_Clone_Write, P::Bar_Clone_Info,
                P::Bar_Pcg_Pen, P::Bar_Pcg_Fill, P::Bar_Pcg_Slider}) {
        list.push_back(Make(p));
    }
    // New, Open and Save look as the desktop theme draws them, ours where it has none.
    const char* themed[] = {"document-new", "document-open", "document-save"};
    for (int i = 0; i < 3; ++i)
        list[static_cast<size_t>(i)] = QIcon::fromTheme(themed[i], list[static_cast<size_t>(i)]);
    return list;
}

}  // namespace TForm1Images
