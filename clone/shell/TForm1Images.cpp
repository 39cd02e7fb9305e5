/*
 * Builds icons from SVG resources named in kFiles, a table indexed by the Picture value. Make
 * turns a picture into its resource path and icon. TreeList and ToolBarList pick pictures in their
 * own order, which is the index order used by the tree and the tool bar. DrawnCount renders every
 * picture at 16 pixels and counts how many show anything.
 */
#include "clone/shell/TForm1Images.h"

#include <QImage>
#include <QPixmap>

namespace TForm1Images {

namespace {

// File names of the pictures in the resource, in the order of the Picture enumeration.
const char* const kFiles[kPictureCount] = {
    "Bar_Com1",      "Bar_Com2",      "Bar_Com3",       "Bar_Com4",        "Bar_File_New",
    "Bar_File_Open", "Bar_File_Save", "Bar_Clone_Read", "Bar_Clone_Write", "Bar_Clone_Info",
    "Bar_Pcg_Pen",   "Bar_Pcg_Fill",  "Bar_Pcg_Slider", "Tree_Rig",        "Tree_Folder01",
    "Tree_Note01",   "Tree_Note02",   "Tree_Bank0",     "Tree_Bank1",      "Tree_Bank2",
    "Tree_Bank3",    "Tree_Bank4",    "Tree_Bank5",     "Tree_WarnW_RB",   "Tree_WarnE_RB"};

// The table must keep the enumeration's order, because the enum value is used as the array index.
const char* FileOf(Picture picture) {
    return kFiles[static_cast<int>(picture)];
}

}  // namespace

QString ResourcePath(Picture picture) {
    return QString(":/icons/") + FileOf(picture) + ".svg";
}

QIcon Make(Picture picture) {
    return QIcon(ResourcePath(picture));
}

QString Name(Picture picture) {
    return QString("imgIcon_") + FileOf(picture);
}

bool Draws(const QIcon& icon, int size) {
    // Renders the icon at size × size and looks for any pixel with nonzero alpha, so a fully
    // transparent picture counts as not drawing.
    const QImage img = icon.pixmap(size, size).toImage();
    if (img.isNull()) return false;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            // Returns at the first visible pixel found.
            if (qAlpha(img.pixel(x, y)) > 0) return true;
        }
    }
    return false;
}

int DrawnCount() {
    int drawn = 0;
    // Each picture is built and rendered afresh.
    for (int i = 0; i < kPictureCount; ++i) drawn += Draws(Make(static_cast<Picture>(i)), 16);
    return drawn;
}

std::vector<QIcon> TreeList() {
    using P = Picture;
    std::vector<QIcon> list;
    // The result's indices 0 to 11 follow this order, so index 10 is Tree_WarnW_RB and index 11 is
    // Tree_WarnE_RB.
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
    // In this list's order the first three slots are New, Open and Save; a theme icon replaces
    // each of them, and fromTheme falls back to the SVG icon when the theme has none.
    for (int i = 0; i < 3; ++i)
        list[static_cast<size_t>(i)] = QIcon::fromTheme(themed[i], list[static_cast<size_t>(i)]);
    return list;
}

}  // namespace TForm1Images
