#include "clone/ui/cuiHelpTopic.h"

#include <cstdlib>

#include "clone/text/cmcGTex.h"

namespace cuiHelpTopic {

Target Resolve(const std::string& contentsFile, int32_t context) {
    Target t{contentsFile, {}};
    cmcHelpGTex& help = HelpGTex();
    if (context <= 0 || !help.HasKey("GI_Help_Context_Page")) return t;
    const size_t slash = contentsFile.find_last_of('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : contentsFile.substr(0, slash + 1);
    for (int n = 0;; ++n) {
        const std::string line = help.GetText("GI_Help_Context_Page", n);
        if (line.empty() || line[0] == '#') break;
        const size_t tab = line.find('\t');
        if (tab == std::string::npos || std::atol(line.c_str()) != context) continue;
        const std::string target = line.substr(tab + 1);
        const size_t hash = target.find('#');
        t.file = folder + target.substr(0, hash);
        if (hash != std::string::npos) t.anchor = target.substr(hash + 1);
        break;
    }
    return t;
}

}  // namespace cuiHelpTopic
