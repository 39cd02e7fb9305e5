// q58clone: the cloning program's command-line twin, for scripted and fleet programming.
#include <QCoreApplication>
#include <cstdio>
#include <string>
#include <vector>

#include "clone/cli/CliOptions.h"
#include "clone/cli/Commands.h"
#include "clone/text/cmcGTex.h"
#include "platform/Messages.h"

// No overview here; see the comments below.
int main(int argc, char** argv) {
    platform::setProgramName("q58clone");
    QCoreApplication app(argc, argv);
    std::vector<std::string> args(argv + 1, argv + argc);
    // Help is looked for before parsing, so -h or --help anywhere prints the usage and exits with
    // 0, even when the other arguments would not parse.
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") {
            std::printf("%s", q58cli::Usage().c_str());
            return 0;
        }
    }
    q58cli::CliOptions options;
    std::string error;
    if (!q58cli::ParseOptions(args, options, error)) {
        std::fprintf(stderr, "q58clone: %s\n\n%s", error.c_str(), q58cli::Usage().c_str());
        return q58cli::kExitUsage;
    }
    // Both text overlays are set from the program's own folder before any command runs, so texts
    // looked up through GTex, such as the clone file's warning messages, come from these files.
    GTex().SetFile(platform::executableFolder() + "/PGQ58LM.OVL");
    HelpGTex().SetFile(platform::executableFolder() + "/PGQ58LMHELP.OVL");
    const q58cli::CliSettings settings = q58cli::ReadSettings();
    if (options.command == "ports") return q58cli::RunPorts(options, settings);
    if (options.command == "info") return q58cli::RunInfo(options, settings);
    if (options.command == "read") return q58cli::RunRead(options, settings);
    if (options.command == "write") return q58cli::RunWrite(options, settings);
    if (options.command == "channels") return q58cli::RunChannels(options, settings);
    if (options.command == "normalize") return q58cli::RunNormalize(options, settings);
    if (options.command == "selftest") return q58cli::RunSelftest(options, settings);
    if (options.command == "export-csv") return q58cli::RunExportCsv(options, settings);
    if (options.command == "import-csv") return q58cli::RunImportCsv(options, settings);
    if (options.command == "diff") return q58cli::RunDiff(options, settings);
    // Every command name not matched above runs RunCheck.
    return q58cli::RunCheck(options, settings);
}
