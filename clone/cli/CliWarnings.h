#pragma once
// The warning check list as q58clone runs it: the same checks that mark the editor's tree and
// refuse a clone write, printed one line each with the title of the sheet they belong to.
#include <cstdio>
#include <string>

#include "clone/cells/indWarnCheck.h"

class indDocument;

namespace q58cli {

// Runs the check on the opened document.
indWarnResult RunWarnings(indDocument& document);
// Prints "error: <sheet title>" and "warning: <sheet title>" lines, errors first, each followed
// by what the check found, one indented line per finding.
void PrintWarnings(const indWarnResult& result, std::FILE* out);
// The title of the tree node whose sheet link is link; the link itself when no node has it.
std::string SheetTitle(const std::string& link);

}  // namespace q58cli
