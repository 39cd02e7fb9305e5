// q58clone write FILE: opens a clone file as the editor does (checks, expand, normalise),
// refuses it with the list when the warning check list finds errors (before the port is opened),
// packs it as the editor packs before a write, shows the range it will write, asks unless --yes,
// and writes it into the transceiver (adapted to the oldest memory layout when the transceiver
// has it).
#include <cstdio>
#include <iostream>
#include <string>

#include "clone/cli/CliDocument.h"
#include "clone/cli/CliLink.h"
#include "clone/cli/CliWarnings.h"
#include "clone/cli/Commands.h"
#include "clone/image/cmcEeprom.h"
#include "clone/text/cmcGTex.h"

namespace q58cli {

namespace {

bool Confirm() {
    std::fprintf(stderr, "%s [y/N] ", GTex().GetTextBlock("GI_Mess_Confirm_CloneWrite").c_str());
    std::fflush(stderr);
    std::string answer;
    if (!std::getline(std::cin, answer)) return false;
    return answer == "y" || answer == "Y" || answer == "yes";
}

}  // namespace

int RunWrite(const CliOptions& options, const CliSettings& settings) {
    auto document = NewDocument();
    const int loaded = OpenDocument(*document, options.file);
    if (loaded != 0) return loaded;
    const indWarnResult warnings = RunWarnings(*document);
    if (warnings.errorCount > 0) {
        std::fprintf(stderr, "%s\n", GTex().GetTextBlock("GI_Mess_DataError").c_str());
        PrintWarnings(warnings, stderr);
        return kExitDataErrors;
    }
    cmcEeprom image;
    if (!document->PrepareWrite(image)) {
        indDocument::Report(indDocument::kOverflow);
        return kExitOverflow;
    }
    CliLink link(options, settings);
    if (!link.Ready()) return kExitUsage;
    const auto ranges = indCloneSeq::WriteRanges(image, options.maker);
    std::fprintf(stderr, "Writing %s (0x%04X-0x%04X, %d bytes) to the transceiver on %s\n",
                 options.file.c_str(), ranges[0].first, ranges[0].last,
                 ranges[0].last - ranges[0].first + 1, link.PortLabel().c_str());
    if (!options.yes && !Confirm()) return kExitCancelled;
    auto prepare = [&link](cmcEeprom& toWrite) {
        if (link.Seq().MapRevision() != 0) return;
        // The adaptation takes the end pointer from directory entry 7 (0x0416-0x0417).
        const int32_t u = (toWrite.GetByte(0x0416) << 8) | toWrite.GetByte(0x0417);
        std::fprintf(stderr,
                     "The transceiver has the oldest memory layout: the data is adapted to it and "
                     "written up to 0x%04X.\n",
                     128 * ((u + 0x220) / 128) + 0x5F);
    };
    link.Seq().StartWrite(image, options.maker, prepare, [&link](cmcCloneJob& job, bool cancelled) {
        if (cancelled) return link.Finish(kExitCancelled);
        if (job.result == cmcCloneJob::kOk)
            std::fprintf(stderr, "%s\n",
                         GTex().GetTextBlock("GI_Mess_CloneWrite_Succeeded").c_str());
        link.FinishJob(job);
    });
    return link.Run();
}

}  // namespace q58cli
