#pragma once
// Helpers for the sheet and grid tests: test sheets written into a private overlay, a cell
// handler that records what it is asked and answers as a test tells it, and a shown sheet in a
// window of a given size.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../cells/CellsTestSupport.h"
#include "TestSupport.h"
#include "clone/cells/cmcEvMan.h"
#include "clone/cells/indActiveCell.h"
#include "clone/model/indDocument.h"
#include "clone/ui/cuiGrid.h"
#include "clone/ui/cuiSheet.h"

namespace sheettest {

// One capsule as the handler saw it.
struct Served {
    int32_t key = 0;
    int32_t argument = 0;
    int32_t keyCode = 0;
    int32_t command = 0;
    uint8_t answerState = 0;
    std::string enteredText;
    bool interactive = false;
    bool notify = false;
    int32_t answerKey = -1;  // the answer source's cell key, when there is one
    int32_t answerArgument = -1;
};

// A cell handler for tests: shows "<key>:<argument>" for every cell with a key, records every
// interactive call, and lets a test decide the answer of interactive calls.
class Handler {
  public:
    std::vector<Served> calls;   // interactive calls (owner view set) and choices
    std::vector<Served> paints;  // draw calls
    // Called for interactive capsules; returns the result byte.
    std::function<uint8_t(cmcCellCapsule&)> answer;
    // Result bits drawn for a key (marks).
    std::function<uint8_t(const cmcCellObj&)> marks;

    cuiCellServe Fn() {
        return [this](cmcCellCapsule& c, bool notify) { return Serve(c, notify); };
    }

    uint8_t Serve(cmcCellCapsule& c, bool notify) {
        Served s;
        s.key = c.cell ? c.cell->key : -1;
        s.argument = c.cell ? c.cell->argument : -1;
        s.keyCode = c.keyCode;
        s.command = c.command;
        s.answerState = c.answerState;
        s.enteredText = c.enteredText;
        s.interactive = c.Interactive();
        s.notify = notify;
        if (c.answerSource && c.answerSource->cell) {
            s.answerKey = c.answerSource->cell->key;
            s.answerArgument = c.answerSource->cell->argument;
        }
        c.servedCategory = c.cell ? c.cell->category : CT_Count;
        c.servedKey = s.key;
        c.servedArgument = s.argument;
        c.displayText = c.cell && !c.cell->displayText.empty()
                            ? c.cell->displayText
                            : std::to_string(s.key) + ":" + std::to_string(s.argument);
        c.resultBits = marks && c.cell ? marks(*c.cell) : 0;
        if (!c.Interactive() && c.answerState == 0) {
            paints.push_back(s);
            return 0;
        }
        calls.push_back(s);
        return answer ? answer(c) : 0;
    }

    // The interactive calls with a key code other than 0.
    std::vector<int32_t> KeyCodes() const {
        std::vector<int32_t> out;
        for (const Served& s : calls)
            if (s.keyCode) out.push_back(s.keyCode);
        return out;
    }
};

// Stands for the program's own cell handler in ShownSheet.
inline Handler& RealHandler() {
    static Handler real;
    return real;
}

// The program's overlays with test entries, an event manager and message boxes logged.
class Env {
  public:
    explicit Env(const std::string& entries) : m_overlays(entries) {}
    // Lets the last events be delivered, so the event manager's timer stops and goes with it.
    ~Env() {
        testsupport::waitUntil([&] { return !m_events.RoundScheduled(); },
                               std::chrono::milliseconds(2000),
                               [] { QApplication::processEvents(); });
    }

    cmcEvMan& Events() { return m_events; }

  private:
    cellstest::Overlays m_overlays;
    cmcEvMan m_events;
};

// The main window as far as the cell handler needs it: a document built from the initial file,
// registered as the handler's host while the object lives.
class Host : public indQuietHost {
  public:
    Host() {
        m_doc.SetInitialFolder(testsupport::binDir());
        m_doc.BuildUp(0);
        indActiveCell::SetHost(this);
    }
    ~Host() override { indActiveCell::SetHost(nullptr); }
    indDocument& Document() override { return m_doc; }

  private:
    indDocument m_doc;
};

// A window of a given size holding a shown sheet.
struct ShownSheet {
    std::unique_ptr<QWidget> window;
    std::unique_ptr<cuiSheet> sheet;

    ShownSheet(const std::string& link, Handler& handler, QSize size = {640, 480},
               const std::vector<QIcon>* images = nullptr,
               const std::function<void(cuiSheet&)>& beforeShow = {}) {
        window = std::make_unique<QWidget>();
        window->resize(size);
        sheet = cuiSheet::Create(window.get(), link, images);
        if (&handler != &RealHandler()) sheet->SetHandler(handler.Fn());
        if (beforeShow) beforeShow(*sheet);
        sheet->Show();
        window->show();
        QApplication::processEvents();
        sheet->Grid()->setFocus();
        QApplication::processEvents();
    }
    ~ShownSheet() {
        sheet.reset();
        window.reset();
    }
    cuiGrid& Grid() { return *sheet->Grid(); }
    std::pair<int, int> Cursor() { return {Grid().Col(), Grid().Row()}; }
};

// Processes events until cond holds (at most bound).
inline bool WaitFor(const std::function<bool()>& cond,
                    std::chrono::milliseconds bound = std::chrono::milliseconds(2000)) {
    return testsupport::waitUntil(cond, bound, [] {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
}

}  // namespace sheettest
