#pragma once
// Help pages: where a help context number leads, and the program's help window.
//
// The help overlay's entry GI_Help_Context_Page maps context numbers to pages of the help
// folder and anchors in them, one "number<TAB>page#anchor" a line. The help file named by
// GI_Sys_MyHelpFile is the contents page; the pages lie beside it.
//
// The help window is a small page browser of its own (one window, reused), so help works without
// a web browser: links between the pages, Back, Forward and Contents.
#include <cstdint>
#include <string>

class QTextBrowser;
class QWidget;

namespace cuiHelpTopic {

struct Target {
    std::string file;    // full path of the page
    std::string anchor;  // empty: the top of the page
};

// The page and anchor of a context number, given the path of the contents page. A number the
// table does not name (or 0) gives the contents page.
Target Resolve(const std::string& contentsFile, int32_t context);

// Shows the page at the anchor in the help window, opening the window when needed; the window's
// Contents button leads to contentsFile. False when the page does not exist (nothing is shown).
bool Show(const Target& target, const std::string& contentsFile);

// The help window and its page view (nullptr while no help window is open).
QWidget* Window();
QTextBrowser* Browser();

}  // namespace cuiHelpTopic
