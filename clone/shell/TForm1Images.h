#pragma once
// The 25 small pictures of the main form and the two image lists built from them, in the fixed
// index order by which the tree and the tool bar address them. The pictures are SVG files
// (res/icons/) compiled into the program as the resource folder ":/icons"; Qt's SVG icon engine
// draws them sharp at every size.
#include <QIcon>
#include <QString>
#include <vector>

namespace TForm1Images {

// Picture names, as the form's image components are called.
enum class Picture {
    Bar_Com1,
    Bar_Com2,
    Bar_Com3,
    Bar_Com4,
    Bar_File_New,
    Bar_File_Open,
    Bar_File_Save,
    Bar_Clone_Read,
    Bar_Clone_Write,
    Bar_Clone_Info,
    Bar_Pcg_Pen,
    Bar_Pcg_Fill,
    Bar_Pcg_Slider,
    Tree_Rig,
    Tree_Folder01,
    Tree_Note01,
    Tree_Note02,
    Tree_Bank0,
    Tree_Bank1,
    Tree_Bank2,
    Tree_Bank3,
    Tree_Bank4,
    Tree_Bank5,
    Tree_WarnW_RB,
    Tree_WarnE_RB,
};
constexpr int kPictureCount = 25;

QIcon Make(Picture picture);
QString Name(Picture picture);          // "imgIcon_Bar_Com1", ...
QString ResourcePath(Picture picture);  // ":/icons/Bar_Com1.svg", ...

// Whether the icon draws anything at the size (a missing resource or SVG engine draws nothing).
bool Draws(const QIcon& icon, int size);
// How many of the 25 pictures draw at 16 pixels.
int DrawnCount();

// Tree and sheet list: 12 pictures; 10 is the warning mark and 11 the error mark.
std::vector<QIcon> TreeList();
// Tool-bar list: 13 pictures.
std::vector<QIcon> ToolBarList();

}  // namespace TForm1Images
