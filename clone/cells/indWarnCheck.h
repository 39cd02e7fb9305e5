#pragma once
// The warning check list: which sheets of the document hold errors or warnings. The checks of
// the overlay entry "GI_WarningCheckList" are cells that the handler (indActiveCell) evaluates;
// four further checks read the working image directly (seed frequencies, station texts, the
// four channel systems and the first special channel). Each failed check names the sheet link
// its result belongs to, so the tree can mark that node.
//
// The check keeps nothing between runs. The same errors refuse a clone write, in the editor
// and in q58clone.
#include <cstdint>
#include <string>
#include <vector>

class cmcEeprom;
class indDocument;

struct indWarnResult {
    std::vector<std::string> errors;    // sheet links of failed error checks, in order found
    std::vector<std::string> warnings;  // sheet links of failed warning checks
    // What each failed check found, one line per finding, beside errors and warnings (empty
    // for the checks that only say which sheet fails).
    std::vector<std::vector<std::string>> errorDetails;
    std::vector<std::vector<std::string>> warningDetails;
    int errorCount = 0;
    int warningCount = 0;
};

class indWarnCheck {
  public:
    static constexpr const char* kListKey = "GI_WarningCheckList";

    // Runs the overlay checks (lines of the list, each one cell; reading stops at a line that
    // begins with "#") through the handler, then the built-in checks over image. The handler
    // reaches the document through its registered host.
    static indWarnResult Run(const std::vector<std::string>& checkLines, const cmcEeprom& image);
    // The same with the list read from the overlay text (GTex()).
    static indWarnResult Run(const cmcEeprom& image);
    // For a document outside the editor (no host registered): registers a small host over the
    // document for the duration of the run, so the overlay checks see its working image. With a
    // host registered already, runs as Run(document.Working()).
    static indWarnResult RunOnDocument(indDocument& document);

    // The lines of "GI_WarningCheckList" in the overlay text.
    static std::vector<std::string> OverlayLines();

    // Built-in checks, one at a time (true: the check fails).
    static bool SeedFrequenciesFail(const cmcEeprom& image);
    static bool StationTextsFail(const cmcEeprom& image);
    static bool SystemFails(const cmcEeprom& image, int system);
    // Whether channel k (record index) of system 0 to 3 is incomplete.
    static bool ChannelFails(const cmcEeprom& image, int system, int k);
    // The sheet link a built-in system check reports: "[St_Mch]GI_Sheet_Mch,P 1" ... ",T 4".
    static std::string SystemLink(int system);
};
