/*
 * Shows message boxes through one entry point, showMessage. It first replaces a default answer
 * that the buttons do not offer. It then takes one of three routes: scripted mode when
 * Q58_MESSAGE_LOG is set, the installed presenter, or a line on standard error. Scripted mode
 * appends a tab-separated line to the log and answers from Q58_MESSAGE_ANSWERS, keeping the
 * position in that list across calls. The program name and the presenter are process-wide values
 * held in function-local statics.
 */
#include "platform/Messages.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/Charset.h"

namespace platform {

namespace {

// Built on first use, so it is ready whatever the order in which other statics are initialised.
std::string& nameStore() {
    static std::string name;
    return name;
}

MessagePresenter& presenterStore() {
    static MessagePresenter presenter;
    return presenter;
}

// Position in Q58_MESSAGE_ANSWERS. A script is the pair of log file and answer list; when either
// changes, a new script begins at its first answer.
size_t& answerIndex(const char* log, const char* list) {
    static std::string script;
    static size_t index = 0;
    // The key joins both variables with a newline, so changing either the log path or the answer
    // list starts again at the first answer.
    std::string current = std::string(log) + '\n' + (list ? list : "");
    if (current != script) {
        script = std::move(current);
        index = 0;
    }
    return index;
}

const char* iconWord(MsgIcon icon) {
    switch (icon) {
        case MsgIcon::Error:
            return "error";
        case MsgIcon::Warning:
            return "warning";
        case MsgIcon::Question:
            return "question";
        case MsgIcon::Information:
            return "information";
    }
    return "information";
}

const char* answerWord(MsgAnswer a) {
    switch (a) {
        case MsgAnswer::Ok:
            return "ok";
        case MsgAnswer::Cancel:
            return "cancel";
        case MsgAnswer::Yes:
            return "yes";
        case MsgAnswer::No:
            return "no";
    }
    return "ok";
}

bool allowed(MsgButtons buttons, MsgAnswer a) {
    switch (buttons) {
        case MsgButtons::Ok:
            return a == MsgAnswer::Ok;
        case MsgButtons::OkCancel:
            return a == MsgAnswer::Ok || a == MsgAnswer::Cancel;
        case MsgButtons::YesNo:
            return a == MsgAnswer::Yes || a == MsgAnswer::No;
        case MsgButtons::YesNoCancel:
            // YesNoCancel offers Yes, No and Cancel, which are every answer but Ok.
            return a != MsgAnswer::Ok;
    }
    return false;
}

std::string escapeField(const std::string& ansi) {
    std::string utf8 = ansiToUtf8(ansi);
    std::string out;
    for (char c : utf8) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            continue;
        else if (c == '\t')
            out += ' ';
        else
            out += c;
    }
    return out;
}

// The next scripted answer, or the default when the list is used up or names an answer the
// box does not offer.
MsgAnswer scriptedAnswer(const MessageRequest& r, const char* log) {
    const char* list = std::getenv("Q58_MESSAGE_ANSWERS");
    std::vector<std::string> answers;
    if (list) {
        std::string item;
        // Spaces are dropped, letters are lowered and empty items are kept: "Yes, ,NO" gives yes,
        // an empty item and no. An empty or unknown item still uses up its place and yields the
        // default.
        for (const char* p = list;; ++p) {
            if (*p == ',' || *p == '\0') {
                answers.push_back(item);
                item.clear();
                if (*p == '\0') break;
            } else if (*p != ' ') {
                item += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
            }
        }
    }
    size_t& idx = answerIndex(log, list);
    if (idx < answers.size()) {
        // The index advances before the word is checked, so an answer the box does not offer is
        // skipped, not retried on the next box.
        const std::string w = answers[idx++];
        for (MsgAnswer a : {MsgAnswer::Ok, MsgAnswer::Cancel, MsgAnswer::Yes, MsgAnswer::No}) {
            if (w == answerWord(a) && allowed(r.buttons, a)) return a;
        }
    }
    return r.defaultAnswer;
}

}  // namespace

void setProgramName(const std::string& name) {
    nameStore() = name;
}

const std::string& programName() {
    if (nameStore().empty()) nameStore() = executableFileName();
    return nameStore();
}

void setMessagePresenter(MessagePresenter presenter) {
    presenterStore() = std::move(presenter);
}

MsgAnswer showMessage(const MessageRequest& request) {
    MessageRequest r = request;
    if (!allowed(r.buttons, r.defaultAnswer)) {
        // Example: a YesNo box asked to default to Ok defaults to Yes instead.
        r.defaultAnswer = (r.buttons == MsgButtons::Ok || r.buttons == MsgButtons::OkCancel)
                              ? MsgAnswer::Ok
                              : MsgAnswer::Yes;
    }
    if (const char* log = std::getenv("Q58_MESSAGE_LOG"); log && *log) {
        const MsgAnswer a = scriptedAnswer(r, log);
        const std::string line = escapeField(programName()) + "\t" + iconWord(r.icon) + "\t" +
                                 escapeField(r.caption) + "\t" + escapeField(r.text) + "\t" +
                                 answerWord(a) + "\n";
        // If the log cannot be opened, the line is lost but the scripted answer is still returned.
        if (FILE* f = std::fopen(log, "a")) {
            std::fwrite(line.data(), 1, line.size(), f);
            std::fclose(f);
        }
        return a;
    }
    if (presenterStore()) return presenterStore()(r);
    std::fprintf(stderr, "%s: %s\n", ansiToUtf8(r.caption).c_str(), ansiToUtf8(r.text).c_str());
    return r.defaultAnswer;
}

MsgAnswer showMessage(const std::string& caption, const std::string& text, MsgIcon icon,
                      MsgButtons buttons) {
    MessageRequest r;
    r.caption = caption;
    r.text = text;
    r.icon = icon;
    r.buttons = buttons;
    r.defaultAnswer = (buttons == MsgButtons::Ok || buttons == MsgButtons::OkCancel)
                          ? MsgAnswer::Ok
                          : MsgAnswer::Yes;
    return showMessage(r);
}

void fatalError(const std::string& text) {
    static bool inFatal = false;
    // The flag makes a fatal error raised while showing the fatal box skip the box and go straight
    // to the exit.
    if (!inFatal) {
        inFatal = true;
        showMessage(executableFileName(), text, MsgIcon::Error, MsgButtons::Ok);
    }
    // _Exit does not flush C streams, so every open output stream is flushed here first.
    std::fflush(nullptr);
    std::_Exit(kFatalExitStatus);
}

std::string executableFileName() {
    const std::string path = [] {
        char buf[4096];
        // readlink adds no terminating null; the length it returns marks the end of the path.
        const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
        return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string("PGQ58LM");
    }();
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string executableFolder() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string path(buf, static_cast<size_t>(n));
    const auto slash = path.find_last_of('/');
    // A path directly under the root, such as "/prog", gives "/".
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace platform
