#include "clone/ui/cuiPaint.h"

#include <algorithm>

namespace cuiPaint {

QFont Font(const cmcCellFont& font, int percent) {
    QFont f(QString::fromStdString(FontFace(font)));
    const int64_t points = std::max<int64_t>(1, int64_t{font.size} * percent / 100);
    f.setPointSize(static_cast<int>(std::min<int64_t>(points, 1000)));
    f.setBold(font.styles & cmcCellFont::kBold);
    f.setItalic(font.styles & cmcCellFont::kItalic);
    f.setUnderline(font.styles & cmcCellFont::kUnderline);
    f.setStrikeOut(font.styles & cmcCellFont::kStrikeOut);
    if (font.pitch == cmcCellFont::kPitchFixed) {
        f.setFixedPitch(true);
        f.setStyleHint(QFont::Monospace);
    }
    return f;
}

namespace {

// System colour index -> palette role.
QColor SystemColour(uint32_t index, const QPalette& p) {
    switch (index) {
        case 1:   // desktop background
        case 12:  // application work space
            return p.color(QPalette::Dark);
        case 2:   // active caption
        case 13:  // highlight
            return p.color(QPalette::Highlight);
        case 3:   // inactive caption
        case 11:  // inactive border
            return p.color(QPalette::Inactive, QPalette::Highlight);
        case 4:   // menu
        case 15:  // button face
        case 10:  // active border
            return p.color(QPalette::Button);
        case 5:  // window
            return p.color(QPalette::Base);
        case 6:  // window frame
            return p.color(QPalette::Shadow);
        case 7:   // menu text
        case 18:  // button text
            return p.color(QPalette::ButtonText);
        case 8:  // window text
            return p.color(QPalette::Text);
        case 9:   // caption text
        case 14:  // highlighted text
            return p.color(QPalette::HighlightedText);
        case 16:  // button shadow
            return p.color(QPalette::Mid);
        case 17:  // grey text
            return p.color(QPalette::Disabled, QPalette::Text);
        case 19:  // inactive caption text
            return p.color(QPalette::Inactive, QPalette::HighlightedText);
        case 20:  // button highlight
            return p.color(QPalette::Light);
        default:
            return p.color(QPalette::Text);
    }
}

}  // namespace

QColor Colour(uint32_t code, const QPalette& palette) {
    if (code & 0x80000000u) return SystemColour(code & 0xFFu, palette);
    return QColor(code & 0xFF, (code >> 8) & 0xFF, (code >> 16) & 0xFF);
}

}  // namespace cuiPaint
