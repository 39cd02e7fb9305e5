// q58clone normalize IN OUT: opens a clone file and saves it as the editor would (normalise
// with pack, then a durable write). Data that no longer fits the radio's memory gives
// kExitOverflow, as check and import-csv give it (the document's 10 is the clone job's "write
// not accepted").
#include <cstdio>

#include "clone/cli/CliDocument.h"
#include "clone/cli/Commands.h"

namespace q58cli {

int RunNormalize(const CliOptions& options, const CliSettings&) {
    auto document = NewDocument();
    int result = OpenDocument(*document, options.file);
    if (result != 0) return result;
    result = document->Save(options.output);
    if (result == indDocument::kOverflow) return kExitOverflow;
    if (result == 0) std::fprintf(stderr, "Saved %s\n", options.output.c_str());
    return result;
}

}  // namespace q58cli
