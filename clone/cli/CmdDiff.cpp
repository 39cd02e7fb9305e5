// q58clone diff A B: opens both clone files as the editor does and prints, one line each,
// every data cell whose shown value differs (sheet, caption, value in A, value in B,
// tab-separated, values as the editor shows them), then the runs of the radio's memory that
// differ but that no cell shows ("Memory", the address range, both runs in hexadecimal).
// Exit status 0 when the two are equal, 1 when they differ, 2 when a file cannot be opened (its
// clone file message shown): the clone file results would collide with 1; kExitCannotWrite when
// the listing could not be written.
#include <cstdio>

#include "clone/cells/indCompare.h"
#include "clone/cli/CliDocument.h"
#include "clone/cli/Commands.h"

namespace q58cli {

int RunDiff(const CliOptions& options, const CliSettings&) {
    auto a = NewDocument();
    if (OpenDocument(*a, options.file) != 0) return kExitDiffTrouble;
    auto b = NewDocument();
    if (OpenDocument(*b, options.other) != 0) return kExitDiffTrouble;
    const auto differences = indCompare::Run(*a, *b);
    for (const indDifference& d : differences) std::printf("%s\n", d.Line().c_str());
    if (!StandardOutputWritten()) return kExitCannotWrite;
    return differences.empty() ? 0 : 1;
}

}  // namespace q58cli
