#pragma once
// The cell handler on a real document: a recording main-window host, an event manager whose
// subscriber answers the handler's questions and records its events, scripted message boxes,
// and helpers that serve one cell as a sheet would.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../model/ModelFixtures.h"
#include "CellsTestSupport.h"
#include "TestSupport.h"
#include "clone/cells/cmcCellCapsule.h"
#include "clone/cells/cmcCellObj.h"
#include "clone/cells/cmcEvMan.h"
#include "clone/cells/cmcRecordKind.h"
#include "clone/cells/indActiveCell.h"
#include "clone/image/cmcEeprom.h"
#include "clone/model/indChRecord.h"
#include "clone/model/indDocument.h"
#include "clone/model/indMemMap.h"
#include "clone/model/indWorkArea.h"

namespace handlertest {

// The main window as the handler sees it: records what it is asked to do.
class RecordingHost : public indCellHost {
  public:
    indDocument document;
    std::vector<std::string> calls;
    std::map<Setting, int32_t> settings;
    std::vector<std::string> recent;
    std::vector<uint8_t> info;
    bool canPrint = true;
    int32_t helpContext = -1;
    std::string helpFile;

    indDocument& Document() override { return document; }
    void RunCommand(Command c, int32_t argument) override {
        calls.push_back("command " + std::to_string(int(c)) + " " + std::to_string(argument));
    }
    bool CanPrintCurrent() const override { return canPrint; }
    std::string RecentFile(int n) const override {
        return n >= 0 && n < int(recent.size()) ? recent[size_t(n)] : std::string();
    }
    int32_t GetSetting(Setting s) const override {
        const auto it = settings.find(s);
        return it == settings.end() ? 0 : it->second;
    }
    void SetSetting(Setting s, int32_t v) override { settings[s] = v; }
    void OpenSheet(std::string_view name) override {
        calls.push_back("sheet " + std::string(name));
    }
    void OpenSetWindow(SetWindow w, int32_t channel) override {
        calls.push_back("window " + std::to_string(int(w)) + " " + std::to_string(channel));
    }
    void ShowHelp(const std::string& file, int32_t context) override {
        helpFile = file;
        helpContext = context;
    }
    void RefreshTitleAndStatus() override { ++refreshes; }
    std::vector<uint8_t> CloneInfoRecord() const override { return info; }
    int refreshes = 0;
};

// Answers the handler's questions and records its events.
struct Windows {
    int32_t listNumber = 3;
    char sheetLetter = 'C';
    int32_t channel = 0;
    std::vector<cmcEvent> events;

    static void Callback(void* user, const cmcEvent& e) {
        auto& self = *static_cast<Windows*>(user);
        cmcEvMan* man = cmcEvMan::Instance();
        switch (e.number) {
            case kEvListNumber:
                man->Answer(self.listNumber);
                return;
            case kEvAskSheetLetter:
                man->Answer(self.sheetLetter);
                return;
            case kEvCurrentChannel:
                man->Answer(self.channel);
                return;
            default:
                self.events.push_back(e);
        }
    }
    int Count(uint8_t number) const {
        int n = 0;
        for (const auto& e : events) n += e.number == number;
        return n;
    }
};

class Handler : public ::testing::Test {
  protected:
    cellstest::Overlays overlays;
    std::unique_ptr<cmcEvMan> events = std::make_unique<cmcEvMan>();
    RecordingHost host;
    Windows windows;
    cellstest::EditLog edits;

    void SetUp() override {
        modeltest::FreshImage(Image());
        events->Subscribe(&Windows::Callback, &windows);
        indActiveCell::SetHost(&host);
        ChannelListState() = {};
    }
    void TearDown() override {
        indActiveCell::SetHost(nullptr);
        events->Unsubscribe(&Windows::Callback, &windows);
        // Posted events are delivered first, so that the delivery task stops and goes with
        // the manager.
        testsupport::waitUntil([this] { return events->QueuedEvents() == 0; },
                               std::chrono::seconds(5),
                               [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); });
        events.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    cmcEeprom& Image() { return host.document.Working(); }

    // Shows the sheet of a system (letter P, L, C or T) and its channel list.
    void ShowSystem(char letter) {
        windows.sheetLetter = letter;
        windows.listNumber = 1 + wa::SystemOfLetter(letter);
    }

    // A populated document: channels of every system with talk groups, repeaters, black-list
    // bits, signalling entries, station texts and seeds, packed as a save would leave it.
    void Populate(unsigned seed = 7) {
        std::mt19937 random(seed);
        modeltest::RandomDocument(Image(), random);
        if (wa::ListCount(Image(), 1) == 0) modeltest::AddChannel(Image(), 0, "PASS", 451000000);
        if (wa::ListCount(Image(), 2) == 0) modeltest::AddChannel(Image(), 1, "LTR", 0);
        if (wa::ListCount(Image(), 3) == 0) modeltest::AddChannel(Image(), 2, "CONV", 452000000);
        if (wa::ListCount(Image(), 4) == 0) modeltest::AddChannel(Image(), 3, "SMAR", 453000000);
        // The first channel of every system is in use: named, with a receive frequency.
        for (int system = 0; system < 4; ++system) {
            indChRecord r;
            ASSERT_TRUE(r.Load(Image(), kKindChannel1, 0, {system, system, 0}));
            r.SetText(indField::Name, "FIRST");
            if (system != 1 && r.Get(indField::FreqR) == 0) r.Set(indField::FreqR, 450000000);
            r.Store(Image());
        }
        ASSERT_TRUE(memmap::Pack(Image()));
    }

    // Serves a cell as an interactive sheet would.
    struct Served {
        uint8_t result = 0;
        std::string text;
        uint8_t resultBits = 0;
        cmcCellCapsule::Redirect redirect;
        uint32_t changeBits = 0;
        uint32_t colour = 0;
        bool coloured = false;
        cmcCellCapsule::RowRange newSelection;
    };
    static void Changes(void* data, cmcCellCapsule&, uint32_t bits) {
        *static_cast<uint32_t*>(data) |= bits;
    }
    Served Run(cmcCellObj& cell, cmcCellCapsule& cap) {
        Served s;
        cmcCellCanvas canvas;
        cap.cell = &cell;
        cap.canvas = &canvas;
        cap.changeCallback = &Handler::Changes;
        cap.changeData = &s.changeBits;
        s.result = indActiveCell::Serve(cap, true);
        s.text = cap.displayText;
        s.resultBits = cap.resultBits;
        s.redirect = cap.redirect;
        s.coloured = canvas.fontColourSet;
        s.colour = canvas.fontColour;
        s.newSelection = cap.newSelection;
        return s;
    }
    static cmcCellObj Cell(int32_t category, int32_t key, int32_t argument) {
        cmcCellObj c;
        c.category = category;
        c.key = key;
        c.argument = argument;
        return c;
    }
    Served Key(int32_t category, int32_t key, int32_t argument, int32_t code) {
        cmcCellObj cell = Cell(category, key, argument);
        cmcCellCapsule cap = cellstest::Capsule(edits, code);
        return Run(cell, cap);
    }
    Served Enter(int32_t category, int32_t key, int32_t argument, const std::string& text) {
        cmcCellObj cell = Cell(category, key, argument);
        cmcCellCapsule cap = cellstest::Entry(edits, text);
        return Run(cell, cap);
    }
    // The choice of list item value, as a selection popup answers it.
    Served Choose(int32_t category, int32_t key, int32_t argument, int32_t value) {
        cmcCellObj item = Cell(CT_Null, Flex0, value);
        cmcCellCapsule source;
        source.cell = &item;
        cmcCellObj cell = Cell(category, key, argument);
        cmcCellCapsule cap = cellstest::Capsule(edits);
        cap.answerSource = &source;
        cap.answerState = cmcCellCapsule::kAnswerChoice;
        return Run(cell, cap);
    }
    // A popup-menu command on a cell, optionally over a selected range of rows.
    Served Command(int32_t category, int32_t key, int32_t argument, int32_t command,
                   int32_t first = -1, int32_t last = -1) {
        cmcCellObj cell = Cell(category, key, argument);
        cmcCellCapsule cap = cellstest::Capsule(edits);
        cap.command = command;
        if (first >= 0) cap.selection = {true, first, last};
        return Run(cell, cap);
    }
};

// The bytes in which two images differ.
inline std::vector<int32_t> Differences(const cmcEeprom& a, const cmcEeprom& b) {
    std::vector<int32_t> out;
    const uint8_t* x = a.Data();
    const uint8_t* y = b.Data();
    for (int32_t i = 0; i < a.Size() && i < b.Size(); ++i)
        if (x[i] != y[i]) out.push_back(i);
    return out;
}

}  // namespace handlertest
