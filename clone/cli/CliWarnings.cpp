/*
 * Prints the warning check's results for the command line and names each sheet by its title from
 * the main tree text. RunWarnings hands the document to indWarnCheck::RunOnDocument. PrintWarnings
 * lists errors, then warnings, each link followed by its indented findings.
 */
#include "clone/cli/CliWarnings.h"

#include "clone/cells/cmcCellObj.h"
#include "clone/text/cmcGTex.h"

namespace q58cli {

namespace {

constexpr const char* kTreeKey = "GI_Tree_Main_Body";

}  // namespace

std::string SheetTitle(const std::string& link) {
    // Without the tree text, or when no node matches or its title is empty, the raw link is
    // returned instead.
    if (!GTex().HasKey(kTreeKey)) return link;
    // Tree lines: indentation, "+" or "-", then the node's cell and its text.
    for (int n = 0; n < 10000; ++n) {
        std::string line = GTex().GetText(kTreeKey, n);
        if (!line.empty() && line.front() == '#') break;
        // Skips the indentation and the + or - marker; a line made only of those characters is
        // passed over.
        const size_t at = line.find_first_not_of(" \t+-");
        if (at == std::string::npos) continue;
        cmcCellObj cell;
        cell.ParseItem(std::string_view(line).substr(at));
        if (cell.label && *cell.label == link) {
            std::string title = cell.displayText;
            // Trailing carriage returns and spaces are cut, so CRLF text prints cleanly.
            while (!title.empty() && (title.back() == '\r' || title.back() == ' '))
                title.pop_back();
            return title.empty() ? link : title;
        }
    }
    return link;
}

indWarnResult RunWarnings(indDocument& document) {
    return indWarnCheck::RunOnDocument(document);
}

namespace {

void PrintList(const char* what, const std::vector<std::string>& links,
               const std::vector<std::vector<std::string>>& details, std::FILE* out) {
    for (size_t i = 0; i < links.size(); ++i) {
        std::fprintf(out, "%s: %s\n", what, SheetTitle(links[i]).c_str());
        // The index test guards against a details list shorter than the links.
        if (i < details.size())
            for (const std::string& line : details[i]) std::fprintf(out, "  %s\n", line.c_str());
    }
}

}  // namespace

void PrintWarnings(const indWarnResult& result, std::FILE* out) {
    PrintList("error", result.errors, result.errorDetails, out);
    PrintList("warning", result.warnings, result.warningDetails, out);
}

}  // namespace q58cli
