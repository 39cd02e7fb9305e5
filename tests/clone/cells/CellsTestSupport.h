#pragma once
// Helpers for the cell model's tests: the program's own overlays with test entries added, and a
// capsule set up as a sheet would set it up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "clone/cells/cmcCellCapsule.h"
#include "clone/cells/cmcFCache.h"
#include "clone/text/cmcGTex.h"

namespace cellstest {

// The program's text overlay with extra entries in front of its end, and its help overlay,
// registered as the process's tables while the object lives. The choice-list cache starts empty.
class Overlays {
  public:
    explicit Overlays(const std::string& extra = {}) {
        std::string text = testsupport::readFile(testsupport::binDir() + "/PGQ58LM.OVL");
        const std::string end = "#End_Of_Ovl\n";
        const auto at = text.rfind(end);
        if (at != std::string::npos) text.erase(at);
        text += extra + end;
        const std::string path = m_dir.file("PGQ58LM.OVL");
        testsupport::writeFile(path, text);
        m_text.SetFile(path);
        m_help.SetFile(testsupport::binDir() + "/PGQ58LMHELP.OVL");
        RegisterGTex(&m_text);
        RegisterHelpGTex(&m_help);
        cmcFCache::Instance().Clear();
    }
    ~Overlays() {
        cmcFCache::Instance().Clear();
        RegisterGTex(nullptr);
        RegisterHelpGTex(nullptr);
    }
    Overlays(const Overlays&) = delete;
    Overlays& operator=(const Overlays&) = delete;

  private:
    testsupport::TempDir m_dir;
    cmcGTex m_text;
    cmcHelpGTex m_help;
};

// What a codec asked the window to open.
struct EditLog {
    std::vector<cmcEditRequest::Kind> kinds;
    std::vector<std::string> lists;
    std::vector<std::string> texts;

    static void Record(void* data, cmcCellCapsule&, const cmcEditRequest& r) {
        auto& log = *static_cast<EditLog*>(data);
        log.kinds.push_back(r.kind);
        log.lists.emplace_back(r.list);
        log.texts.emplace_back(r.text);
    }
};

// A capsule from an interactive sheet: key code, and optionally an entered text.
inline cmcCellCapsule Capsule(EditLog& log, int32_t key = 0) {
    static int view = 0;
    cmcCellCapsule c;
    c.ownerView = &view;
    c.keyCode = key;
    c.editCallback = &EditLog::Record;
    c.editData = &log;
    return c;
}

inline cmcCellCapsule Entry(EditLog& log, const std::string& text) {
    cmcCellCapsule c = Capsule(log);
    c.answerState = cmcCellCapsule::kAnswerText;
    c.enteredText = text;
    return c;
}

}  // namespace cellstest
