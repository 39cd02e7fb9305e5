#pragma once
// Message boxes: one service for every box either program shows.
//
// Normally a registered presenter shows the box (the window programs install a QMessageBox
// presenter; see QtMessages.h). Without one, the box goes to standard error and takes its
// default answer.
//
// Scripted mode, for tests and automation: when Q58_MESSAGE_LOG names a file, no box is shown.
// Each box is appended to that file as one line
//     program<TAB>icon<TAB>caption<TAB>text<TAB>answer
// (icon: error, warning, question, information; line breaks in the text written as \n; answer:
// ok, cancel, yes, no) and answered from the comma-separated list in Q58_MESSAGE_ANSWERS, one
// per box, or with the box's default button when the list is used up.
//
// Texts are single-byte Windows-1252 bytes; the log is written in UTF-8.
#include <functional>
#include <string>

namespace platform {

enum class MsgIcon { Error, Warning, Question, Information };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MsgAnswer { Ok, Cancel, Yes, No };

struct MessageRequest {
    std::string caption;  // Windows-1252
    std::string text;     // Windows-1252, lines separated by '\n'
    MsgIcon icon = MsgIcon::Information;
    MsgButtons buttons = MsgButtons::Ok;
    MsgAnswer defaultAnswer = MsgAnswer::Ok;
};

using MessagePresenter = std::function<MsgAnswer(const MessageRequest&)>;

// The program's name in the first column of the scripted log; also the fatal-error caption
// when no executable name is known.
void setProgramName(const std::string& name);
const std::string& programName();

// Installs the presenter that shows boxes when scripted mode is off (empty: none).
void setMessagePresenter(MessagePresenter presenter);

// Shows one modal box and returns the answer. The default answer is the first button
// (OK or Yes) unless the request names another.
MsgAnswer showMessage(const MessageRequest& request);
MsgAnswer showMessage(const std::string& caption, const std::string& text, MsgIcon icon,
                      MsgButtons buttons = MsgButtons::Ok);

// Fatal error: a box with an error icon captioned with the executable's file name, then an
// immediate exit with status 3. Nothing is saved and no destructor runs.
[[noreturn]] void fatalError(const std::string& text);

// Exit status of a fatal error.
constexpr int kFatalExitStatus = 3;

// The file name of the running executable, without its folder.
std::string executableFileName();
// The folder of the running executable, without a trailing slash.
std::string executableFolder();

}  // namespace platform
