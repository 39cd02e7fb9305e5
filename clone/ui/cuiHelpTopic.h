#pragma once
// Where a help context number leads: the help overlay's entry GI_Help_Context_Page maps context
// numbers to pages of the help folder and anchors in them, one "number<TAB>page#anchor" a line.
// The help file named by GI_Sys_MyHelpFile is the contents page; the pages lie beside it.
#include <cstdint>
#include <string>

namespace cuiHelpTopic {

struct Target {
    std::string file;    // full path of the page
    std::string anchor;  // empty: the top of the page
};

// The page and anchor of a context number, given the path of the contents page. A number the
// table does not name (or 0) gives the contents page.
Target Resolve(const std::string& contentsFile, int32_t context);

}  // namespace cuiHelpTopic
