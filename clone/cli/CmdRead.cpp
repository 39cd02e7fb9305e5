// q58clone read -o FILE: reads the transceiver into a clone file. The file is written only
// after a read that passed every check.
#include <cstdio>

#include "clone/cli/CliLink.h"
#include "clone/cli/Commands.h"
#include "clone/image/indDocFile.h"

namespace q58cli {

int RunRead(const CliOptions& options, const CliSettings& settings) {
    CliLink link(options, settings);
    if (!link.Ready()) return kExitUsage;
    std::fprintf(stderr, "Reading the transceiver on %s\n", link.PortLabel().c_str());
    // The password to send is the one from --password or the settings.
    auto askPassword = [] {
        std::fprintf(stderr, "The transceiver has a clone password; sending the one given.\n");
        return true;
    };
    const std::string output = options.output;
    link.Seq().StartRead(indCloneSeq::kImageSize, askPassword,
                         [&link, output](cmcCloneJob& job, bool cancelled) {
                             if (cancelled) return link.Finish(kExitCancelled);
                             if (job.result != cmcCloneJob::kOk) return link.FinishJob(job);
                             const int saved = indDocFile::Save(output, job.image);
                             if (saved == 0) std::fprintf(stderr, "Saved %s\n", output.c_str());
                             link.Finish(saved);
                         });
    return link.Run();
}

}  // namespace q58cli
