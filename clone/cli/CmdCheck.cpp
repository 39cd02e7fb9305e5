// q58clone check FILE: the checks the cloning program runs when it opens a clone file.
#include <cstdio>

#include "clone/cli/Commands.h"
#include "clone/image/cmcEeprom.h"
#include "clone/image/indDocFile.h"
#include "clone/link/indCloneSeq.h"

namespace q58cli {

int RunCheck(const CliOptions& options, const CliSettings&) {
    cmcEeprom image;
    image.SetSize(indCloneSeq::kImageSize);
    const int result = indDocFile::Open(options.file, image);
    if (result == 0) {
        const auto ranges = indCloneSeq::WriteRanges(image, false);
        std::printf("%s: OK, comment \"%s\", a write covers 0x%04X-0x%04X\n", options.file.c_str(),
                    indDocFile::Comment(image).c_str(), ranges[0].first, ranges[0].last);
    }
    return result;
}

}  // namespace q58cli
