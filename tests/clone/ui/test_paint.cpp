// The editor's mapping of cell fonts and colour codes onto the toolkit.
#include <gtest/gtest.h>
#include <QApplication>
#include <QFontInfo>

#include "clone/ui/cuiPaint.h"

// Colour codes hold blue in the top byte and red in the low one. Codes with the 0x80000000 bit set
// are read from the palette instead, so Base and Button get distinct values here to tell them
// apart.
TEST(Paint, ColourCodesAreBlueGreenRedAndSystemColoursFollowThePalette) {
    QPalette p;
    p.setColor(QPalette::Base, QColor(1, 2, 3));
    p.setColor(QPalette::Button, QColor(4, 5, 6));
    // 0x0000FF has only its low byte set, which is red. In 0x808000 the two upper bytes are 0x80,
    // which gives green and blue 128.
    EXPECT_EQ(cuiPaint::Colour(0x0000FFu, p), QColor(255, 0, 0));    // clRed
    EXPECT_EQ(cuiPaint::Colour(0x808000u, p), QColor(0, 128, 128));  // clTeal
    // With the top bit set, the low byte picks a palette role: 5 gives the Base colour (1,2,3) and
    // 0x0F gives the Button colour (4,5,6).
    EXPECT_EQ(cuiPaint::Colour(0x80000005u, p), QColor(1, 2, 3));    // clWindow
    EXPECT_EQ(cuiPaint::Colour(0x8000000Fu, p), QColor(4, 5, 6));    // clBtnFace
}

TEST(Paint, FontScalesWithThePercentageAndKeepsAtLeastOnePoint) {
    cmcCellFont f;
    f.SetSize(10);
    f.styles = cmcCellFont::kBold | cmcCellFont::kItalic;
    const QFont q = cuiPaint::Font(f, 150);
    // 10 points at 150 percent: 10 × 150 / 100 = 15.
    EXPECT_EQ(q.pointSize(), 15);
    EXPECT_TRUE(q.bold());
    EXPECT_TRUE(q.italic());
    // 5 percent of 10 points is half a point, which is raised to the one-point floor.
    EXPECT_EQ(cuiPaint::Font(f, 5).pointSize(), 1);
    f.pitch = cmcCellFont::kPitchFixed;
    // QFontInfo describes the font actually matched, so this checks that the fixed-pitch request
    // reached a real fixed-width face.
    EXPECT_TRUE(QFontInfo(cuiPaint::Font(f)).fixedPitch());
}
