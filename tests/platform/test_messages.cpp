// Message boxes: the scripted log and its answers, and the QMessageBox presenter when no log
// is set. Also the Windows-1252 conversion the boxes go through.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include "platform/Charset.h"
#include "platform/Messages.h"
#include "platform/QtPlatform.h"
#include "support/TestSupport.h"

using platform::MessageRequest;
using platform::MsgAnswer;
using platform::MsgButtons;
using platform::MsgIcon;
using testsupport::MessageScript;

namespace {

// Builds a request with a fixed caption, text and question icon. Only the buttons and the default
// answer vary, and the default answer is Ok unless one is given.
MessageRequest request(MsgButtons buttons, MsgAnswer def = MsgAnswer::Ok) {
    MessageRequest r;
    r.caption = "PGQ58LM";
    r.text = "Write to the radio?";
    r.icon = MsgIcon::Question;
    r.buttons = buttons;
    r.defaultAnswer = def;
    return r;
}

std::string answerField(const std::string& line) {
    // Takes the last tab-separated field. With no tab, rfind gives npos, and npos + 1 wraps to 0,
    // so the whole line is returned.
    return line.substr(line.rfind('\t') + 1);
}

class ScriptedMessages : public ::testing::Test {
  protected:
    // The program name is the first field of every log line, so it is set before each test.
    void SetUp() override { platform::setProgramName("PGQ58LM"); }
    // Clearing the presenter keeps one test's presenter from answering another test's boxes.
    void TearDown() override { platform::setMessagePresenter({}); }
};

// Each box logs its fields separated by tabs: program name, icon word, caption, text and answer.
// CR LF and LF in the text become a literal backslash-n, and a tab inside a field becomes a space
// so the fields stay separable. Windows-1252 input bytes are logged as UTF-8.
TEST_F(ScriptedMessages, EachBoxIsOneLineWithItsFieldsAndEscapedLineBreaks) {
    const struct {
        std::string caption;
        std::string text;
        MsgIcon icon;
        std::string line;
    } cases[] = {
        {"PGQ58LM", "Done.", MsgIcon::Information, "PGQ58LM\tinformation\tPGQ58LM\tDone.\tok"},
        {"Error", "Line one\nLine two", MsgIcon::Error,
         "PGQ58LM\terror\tError\tLine one\\nLine two\tok"},
        {"Warn", "CR LF\r\nend\n", MsgIcon::Warning, "PGQ58LM\twarning\tWarn\tCR LF\\nend\\n\tok"},
        {"Tab\there", "a\tb", MsgIcon::Question, "PGQ58LM\tquestion\tTab here\ta b\tok"},
        {"Caf\xe9", "\x80 5", MsgIcon::Information,
         "PGQ58LM\tinformation\tCaf\xc3\xa9\t\xe2\x82\xac 5\tok"},
    };
    MessageScript script;
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        EXPECT_EQ(platform::showMessage(c.caption, c.text, c.icon), MsgAnswer::Ok);
        expected.push_back(c.line);
    }
    EXPECT_EQ(script.lines(), expected);
}

TEST_F(ScriptedMessages, AnswersAreTakenInOrderThenTheDefault) {
    // Entries are separated by commas, trimmed and read without letter case, so " YES" answers
    // yes. An entry the box does not offer, or an empty entry, gives the box's default. After all
    // six entries are used, defaults follow. When the default is not on the box either, its first
    // button answers.
    MessageScript script("no, YES,cancel,yes,,no");
    const struct {
        MessageRequest request;
        MsgAnswer answer;
    } cases[] = {
        {request(MsgButtons::YesNo, MsgAnswer::Yes), MsgAnswer::No},
        {request(MsgButtons::YesNoCancel, MsgAnswer::No), MsgAnswer::Yes},
        {request(MsgButtons::OkCancel), MsgAnswer::Cancel},
        {request(MsgButtons::Ok), MsgAnswer::Ok},                    // "yes" is not offered
        {request(MsgButtons::YesNo, MsgAnswer::No), MsgAnswer::No},  // empty entry: default
        {request(MsgButtons::OkCancel), MsgAnswer::Ok},              // "no" is not offered
        {request(MsgButtons::OkCancel, MsgAnswer::Cancel), MsgAnswer::Cancel},  // used up
        {request(MsgButtons::YesNo), MsgAnswer::Yes},  // a default the box lacks: its first
    };
    std::vector<std::string> answers;
    for (const auto& c : cases) {
        EXPECT_EQ(platform::showMessage(c.request), c.answer);
    }
    // The log records the answer actually given, not the scripted entry, so the fourth line reads
    // "ok" although the script said "yes".
    for (const std::string& line : script.lines()) answers.push_back(answerField(line));
    EXPECT_EQ(answers,
              (std::vector<std::string>{"no", "yes", "cancel", "ok", "no", "ok", "cancel", "yes"}));
}

TEST_F(ScriptedMessages, EachNewScriptStartsAtItsFirstAnswer) {
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        // Each new script restarts at its first entry. The second box, past the single entry, gets
        // the YesNo default, Yes.
        MessageScript script("no");
        EXPECT_EQ(platform::showMessage(request(MsgButtons::YesNo)), MsgAnswer::No);
        EXPECT_EQ(platform::showMessage(request(MsgButtons::YesNo)), MsgAnswer::Yes);
    }
}

TEST_F(ScriptedMessages, TheLogReplacesThePresenter) {
    int shown = 0;
    // This presenter always answers Cancel, so an Ok answer while the script exists shows the log
    // took the box. Once the script is gone, the presenter is used again.
    platform::setMessagePresenter([&](const MessageRequest&) {
        ++shown;
        return MsgAnswer::Cancel;
    });
    {
        MessageScript script;
        EXPECT_EQ(platform::showMessage(request(MsgButtons::OkCancel)), MsgAnswer::Ok);
        EXPECT_EQ(script.lines().size(), 1u);
    }
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(platform::showMessage(request(MsgButtons::OkCancel)), MsgAnswer::Cancel);
    EXPECT_EQ(shown, 1);
}

// Acts on the message box once it is up, from the box's own event loop.
void whenBoxShows(const std::function<void(QMessageBox&)>& act) {
    // Polls every 5 ms because the box exists only once showMessage has entered its modal loop.
    // Parenting the timer to qApp keeps it alive for that time.
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, qApp, [timer, act] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        // Stopped before act runs, so a click that closes the box cannot trigger act a second
        // time. deleteLater is used because the timer is still inside its own slot.
        timer->stop();
        timer->deleteLater();
        act(*box);
    });
    timer->start();
}

TEST(QtMessages, WithoutALogTheBoxIsAQMessageBox) {
    const struct {
        MessageRequest request;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton;
        QMessageBox::StandardButton click;  // NoButton: closed with Escape
        MsgAnswer answer;
    } cases[] = {
        {request(MsgButtons::Ok), QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok, MsgAnswer::Ok},
        {request(MsgButtons::OkCancel), QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok,
         QMessageBox::Cancel, MsgAnswer::Cancel},
        {request(MsgButtons::YesNo, MsgAnswer::No), QMessageBox::Yes | QMessageBox::No,
         QMessageBox::No, QMessageBox::Yes, MsgAnswer::Yes},
        {request(MsgButtons::YesNo), QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes,
         QMessageBox::NoButton, MsgAnswer::No},
        {request(MsgButtons::YesNoCancel), QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
         QMessageBox::Yes, QMessageBox::NoButton, MsgAnswer::Cancel},
    };
    platform::installQtMessagePresenter();
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        // Must be set up before showMessage, which blocks in the box's loop. The locals captured
        // by reference outlive that call.
        whenBoxShows([&](QMessageBox& box) {
            title = box.windowTitle();
            text = box.text();
            icon = box.icon();
            buttons = box.standardButtons();
            defaultButton = box.standardButton(box.defaultButton());
            // In these cases Escape gives No on a Yes/No box and Cancel when Cancel is offered.
            if (c.click == QMessageBox::NoButton)
                QTest::keyClick(&box, Qt::Key_Escape);
            else
                box.button(c.click)->click();
        });
        EXPECT_EQ(platform::showMessage(c.request), c.answer);
        EXPECT_EQ(title, "PGQ58LM");
        EXPECT_EQ(text, "Write to the radio?");
        EXPECT_EQ(icon, QMessageBox::Question);
        EXPECT_EQ(buttons, c.buttons);
        EXPECT_EQ(defaultButton, c.defaultButton);
    }
    // Cleared so later tests do not open real boxes.
    platform::setMessagePresenter({});
}

TEST(Charset, Windows1252BytesConvertToUnicodeAndBack) {
    const struct {
        std::string ansi;
        QString text;
    } cases[] = {
        {"CH 01", "CH 01"},
        {"\xe9t\xe9", QString::fromUtf8("été")},
        {"\x80\x99\x9f", QString::fromUtf8("€™Ÿ")},
        {"\xa0\xff", QString::fromUtf8("\u00a0ÿ")},
    };
    // Each case must survive the round trip from bytes to text and back to the same bytes.
    for (const auto& c : cases) {
        EXPECT_EQ(platform::fromAnsi(c.ansi), c.text);
        EXPECT_EQ(platform::toAnsi(c.text), c.ansi);
    }
    // Bytes the code page leaves undefined, and characters it lacks.
    EXPECT_EQ(platform::fromAnsi("\x81"), QString(QChar(0xFFFD)));
    // Characters outside the code page become one '?' each, and a cut-short UTF-8 sequence also
    // becomes '?'.
    EXPECT_EQ(platform::toAnsi(QString::fromUtf8("Ω\u0081")), "??");
    EXPECT_EQ(platform::utf8ToAnsi("a\xc3"), "a?");  // cut short
    // Windows-1252 is a single-byte code page, so no byte starts a multi-byte character.
    EXPECT_FALSE(platform::isLeadByte(0x81));
}

}  // namespace
