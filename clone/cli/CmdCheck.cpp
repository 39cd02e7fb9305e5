// q58clone check FILE: the cloning program's whole open path (checks, expand, normalise), then
// what the file holds and the range a write of it covers, then the warning check list: each
// error and warning with the title of its sheet. Errors give kExitDataErrors (a write would be
// refused); warnings alone leave the status 0.
#include <cstdio>

#include "clone/cli/CliDocument.h"
#include "clone/cli/CliWarnings.h"
#include "clone/cli/Commands.h"
#include "clone/image/indDocFile.h"
#include "clone/link/indCloneSeq.h"
#include "clone/model/indWorkArea.h"

namespace q58cli {

int RunCheck(const CliOptions& options, const CliSettings&) {
    auto document = NewDocument();
    const int result = OpenDocument(*document, options.file);
    if (result != 0) return result;
    cmcEeprom packed;
    if (!document->PrepareWrite(packed)) {
        indDocument::Report(indDocument::kOverflow);
        return kExitOverflow;
    }
    const indWarnResult warnings = RunWarnings(*document);
    const cmcEeprom& image = document->Working();
    const auto ranges = indCloneSeq::WriteRanges(packed, false);
    std::printf(
        "%s: %s, comment \"%s\", %d channels (Passport %d, LTR %d, conventional %d, "
        "SmarTrunk %d), a write covers 0x%04X-0x%04X\n",
        options.file.c_str(), warnings.errorCount > 0 ? "ERRORS" : "OK",
        indDocFile::Comment(image).c_str(), wa::ListCount(image, wa::kListChannels),
        wa::ListCount(image, wa::kListSystem0), wa::ListCount(image, wa::kListSystem0 + 1),
        wa::ListCount(image, wa::kListSystem0 + 2), wa::ListCount(image, wa::kListSystem0 + 3),
        ranges[0].first, ranges[0].last);
    PrintWarnings(warnings, stdout);
    if (warnings.errorCount > 0) {
        std::printf("%d error(s), %d warning(s): the file cannot be written to a transceiver.\n",
                    warnings.errorCount, warnings.warningCount);
        return kExitDataErrors;
    }
    if (warnings.warningCount > 0) std::printf("%d warning(s)\n", warnings.warningCount);
    return 0;
}

}  // namespace q58cli
