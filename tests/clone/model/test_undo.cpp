// The undo history of a document: every kind of change undone to the byte-identical image
// before it and redone to the byte-identical image after it, with the step's name, the saved
// state and the events that clear the history.
#include <gtest/gtest.h>

#include <functional>

#include "ModelFixtures.h"
#include "TestSupport.h"
#include "clone/model/indChRecord.h"
#include "clone/model/indDocument.h"
#include "clone/model/indWorkArea.h"
#include "clone/text/cmcGTex.h"

namespace {

class Undo : public ::testing::Test {
  protected:
    void SetUp() override {
        GTex().SetFile(testsupport::binDir() + "/PGQ58LM.OVL");
        doc.SetInitialFolder(testsupport::binDir());
        doc.BuildUp(0);
    }
    void Rename(int system, int index, const char* name) {
        indChRecord r;
        ASSERT_TRUE(r.Load(doc.Working(), kKindChannel1, index, {system, system, 0}));
        r.SetText(indField::Name, name);
        r.Store(doc.Working());
    }

    testsupport::TempDir dir;
    indDocument doc;
};

}  // namespace

TEST_F(Undo, EveryKindOfChangeIsUndoneAndRedoneByteForByte) {
    // An LTR channel with repeaters whose repeater data another LTR channel loads.
    const int ltr = modeltest::AddChannel(doc.Working(), 1, "LTR A", 0);
    const int other = modeltest::AddChannel(doc.Working(), 1, "LTR B", 0);
    modeltest::AddRepeaters(doc.Working(), 1, ltr, 5);
    const std::string repeaters = dir.file("rpt.icf");
    ASSERT_EQ(doc.SaveRepeaterData(repeaters, 1, ltr, true), 0);
    ASSERT_EQ(doc.Save(dir.file("base.icf"), true), 0);
    ASSERT_FALSE(doc.Modified());

    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"Change Name", [&] { Rename(2, 0, "RENAMED"); }},
        {"Change Squelch Level",
         [&] { doc.Working().SetByte(274, uint8_t(doc.Working().GetByte(274) + 1)); }},
        {"Insert Channels",  // one step for a multi-channel operation
         [&] {
             for (int i = 0; i < 3; ++i) modeltest::AddChannel(doc.Working(), 3, "NEW", 453000000);
         }},
        {"Delete Channel",
         [&] { ASSERT_TRUE(wa::Remove(doc.Working(), wa::Entry(doc.Working(), 0).code, 0)); }},
        {"Talk Groups", [&] { modeltest::AddTalkGroups(doc.Working(), 1, other, 4); }},
        {"Load Repeater Data",
         [&] { ASSERT_EQ(doc.OpenRepeaterData(repeaters, 1, other, true), 0); }},
    };
    std::vector<std::vector<uint8_t>> images;
    auto Bytes = [&] {
        return std::vector<uint8_t>(doc.Working().Data(),
                                    doc.Working().Data() + doc.Working().Size());
    };
    images.push_back(Bytes());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        ASSERT_TRUE(doc.History().Record(c.name, doc.Working()));
        EXPECT_EQ(doc.History().UndoName(), c.name);
        EXPECT_TRUE(doc.Modified());
        const std::vector<uint8_t> after = Bytes();
        ASSERT_NE(after, images.back());
        ASSERT_TRUE(doc.Undo());
        EXPECT_TRUE(Bytes() == images.back());
        EXPECT_EQ(doc.History().RedoName(), c.name);
        ASSERT_TRUE(doc.Redo());
        EXPECT_TRUE(Bytes() == after);
        images.push_back(after);
    }
    // Nothing changed: no step.
    EXPECT_FALSE(doc.History().Record("Nothing", doc.Working()));
    // All the way back: every intermediate image in turn, the saved state unmodified.
    for (size_t i = images.size() - 1; i > 0; --i) {
        ASSERT_TRUE(doc.Undo());
        EXPECT_TRUE(Bytes() == images[i - 1]) << i;
    }
    EXPECT_FALSE(doc.Undo());
    EXPECT_FALSE(doc.Modified());
    EXPECT_TRUE(doc.History().AtSaved());
    // And forward again.
    for (size_t i = 1; i < images.size(); ++i) {
        ASSERT_TRUE(doc.Redo());
        EXPECT_TRUE(Bytes() == images[i]) << i;
    }
    EXPECT_FALSE(doc.Redo());
}

TEST_F(Undo, ANewChangeDropsRedoAndUnrecordedChangesAreNotLost) {
    const std::vector<uint8_t> base(doc.Working().Data(),
                                    doc.Working().Data() + doc.Working().Size());
    Rename(2, 0, "ONE");
    ASSERT_TRUE(doc.History().Record("Change Name", doc.Working()));
    ASSERT_TRUE(doc.Undo());
    Rename(2, 0, "TWO");
    ASSERT_TRUE(doc.History().Record("Change Name", doc.Working()));
    EXPECT_FALSE(doc.History().CanRedo());

    // A change nobody recorded is kept as a step of its own before the undo takes one back.
    doc.Working().SetByte(274, uint8_t(doc.Working().GetByte(274) + 1));
    const uint8_t edited = doc.Working().GetByte(274);
    ASSERT_TRUE(doc.Undo());  // takes back the unrecorded change
    EXPECT_NE(doc.Working().GetByte(274), edited);
    ASSERT_TRUE(doc.Redo());
    EXPECT_EQ(doc.Working().GetByte(274), edited);
    ASSERT_TRUE(doc.Undo());
    ASSERT_TRUE(doc.Undo());
    EXPECT_TRUE(std::equal(base.begin(), base.end(), doc.Working().Data()));
    EXPECT_FALSE(doc.Modified());
}

TEST_F(Undo, NewOpenAndReadClearTheHistory) {
    const std::string file = dir.file("a.icf");
    ASSERT_EQ(doc.Save(file, true), 0);
    const std::function<void()> clears[] = {
        [&] { doc.New(); },
        [&] { ASSERT_EQ(doc.OpenFile(file, true), 0); },
        [&] {
            cmcEeprom read;
            read.Assign(doc.Working());
            doc.TakeRead(read);
        },
    };
    for (const auto& clear : clears) {
        Rename(2, 0, "X");
        ASSERT_TRUE(doc.History().Record("Change Name", doc.Working()));
        clear();
        EXPECT_FALSE(doc.History().CanUndo());
        EXPECT_FALSE(doc.History().CanRedo());
        EXPECT_FALSE(doc.Undo());
    }
    // After a save the saved state moves: undoing past it modifies the document again.
    ASSERT_EQ(doc.OpenFile(file, true), 0);
    Rename(2, 0, "SAVED");
    ASSERT_TRUE(doc.History().Record("Change Name", doc.Working()));
    ASSERT_EQ(doc.Save(file, true), 0);
    EXPECT_TRUE(doc.History().AtSaved());
    ASSERT_TRUE(doc.Undo());
    EXPECT_TRUE(doc.Modified());
    ASSERT_TRUE(doc.Redo());
    EXPECT_FALSE(doc.Modified());
}

TEST_F(Undo, AChangeOfDesignationIsOneStepThatBringsTheDocumentBack) {
    // A named, modified document of designation 0.
    const std::string path = dir.file("mine.icf");
    ASSERT_EQ(doc.Save(path, true), 0);
    Rename(2, 0, "EDITED");
    ASSERT_TRUE(doc.History().Record("Change Name", doc.Working()));
    auto Copy = [](const cmcEeprom& image) {
        return std::vector<uint8_t>(image.Data(), image.Data() + image.Size());
    };
    const std::vector<uint8_t> working = Copy(doc.Working()), initial = Copy(doc.Initial());
    const std::vector<uint8_t> saved = Copy(doc.Saved());
    // A change the history has not taken yet stays a step of its own.
    doc.Working().SetByte(274, uint8_t(doc.Working().GetByte(274) + 1));
    const std::vector<uint8_t> pending = Copy(doc.Working());
    {
        testsupport::MessageScript script("ok");
        ASSERT_TRUE(doc.ChangeDesignation(1, true));
    }
    const std::vector<uint8_t> renewed = Copy(doc.Working()), initial1 = Copy(doc.Initial());
    EXPECT_EQ(doc.History().UndoName(), "Change Model");
    EXPECT_EQ(doc.History().Steps(), 3u);
    EXPECT_TRUE(doc.Name().empty());
    EXPECT_FALSE(doc.Modified());
    EXPECT_TRUE(doc.History().AtSaved());

    // Undo: designation, initial image, image, name and modified state as they were.
    ASSERT_TRUE(doc.Undo());
    EXPECT_EQ(doc.Designation(), 0);
    EXPECT_TRUE(Copy(doc.Working()) == pending);
    EXPECT_TRUE(Copy(doc.Initial()) == initial);
    EXPECT_TRUE(Copy(doc.Saved()) == saved);
    EXPECT_EQ(doc.Name(), path);
    EXPECT_TRUE(doc.Modified());
    ASSERT_TRUE(doc.Undo());
    ASSERT_TRUE(doc.Undo());
    EXPECT_TRUE(Copy(doc.Working()) == saved);
    EXPECT_FALSE(doc.Modified()) << "back at the state the file was saved in";
    EXPECT_TRUE(doc.History().AtSaved());

    // Redo all the way: the renewed document of designation 1 again.
    ASSERT_TRUE(doc.Redo());
    EXPECT_TRUE(Copy(doc.Working()) == working);
    ASSERT_TRUE(doc.Redo());
    ASSERT_TRUE(doc.Redo());
    EXPECT_EQ(doc.Designation(), 1);
    EXPECT_TRUE(Copy(doc.Working()) == renewed);
    EXPECT_TRUE(Copy(doc.Initial()) == initial1);
    EXPECT_TRUE(doc.Name().empty());
    EXPECT_FALSE(doc.Modified());
    EXPECT_FALSE(doc.Redo());

    // Saved after the change: the saved image kept with the step is no longer the file's, so
    // going back across it leaves the document modified, never falsely unchanged.
    ASSERT_EQ(doc.Save(dir.file("new.icf"), true), 0);
    ASSERT_TRUE(doc.Undo());
    EXPECT_EQ(doc.Designation(), 0);
    EXPECT_TRUE(doc.Modified());
    EXPECT_FALSE(doc.History().AtSaved());
}
