// The field-level compare as a reader of two documents: it changes neither.
#include <gtest/gtest.h>

#include <set>

#include "CellsTestSupport.h"
#include "clone/cells/indCompare.h"
#include "clone/model/indChRecord.h"
#include "clone/model/indDocument.h"
#include "clone/model/indRecordKind.h"
#include "clone/model/indWorkArea.h"

TEST(Compare, LeavesBothDocumentsAsTheyWere) {
    cellstest::Overlays overlays;
    indDocument a, b;
    for (indDocument* d : {&a, &b}) {
        d->SetInitialFolder(testsupport::binDir());
        d->BuildUp(0);
    }
    // A maker setting the handler shows limited into its range (stored 0, shown at least 12),
    // and a setting that differs.
    a.Working().SetByte(35, 0);
    b.Working().SetByte(35, 0);
    b.Working().SetByte(274, uint8_t(b.Working().GetByte(274) + 1));
    cmcEeprom wasA, wasB;
    wasA.Assign(a.Working());
    wasB.Assign(b.Working());
    const auto differences = indCompare::Run(a, b);
    ASSERT_EQ(differences.size(), 1u);
    EXPECT_EQ(differences[0].key, CL_SetM_SqlLev);
    EXPECT_TRUE(a.Working().Equal(wasA));
    EXPECT_TRUE(b.Working().Equal(wasB));
}

TEST(Compare, ListsChannelFieldsUnderTheColumnsTheirSystemShowsInTheirOrder) {
    cellstest::Overlays overlays;
    indDocument a, b;
    for (indDocument* d : {&a, &b}) {
        d->SetInitialFolder(testsupport::binDir());
        d->BuildUp(0);
    }
    // The receive frequency of the first conventional channel: other systems read the same
    // bytes as fields the conventional sheet has no column for.
    indChRecord r;
    ASSERT_TRUE(r.Load(b.Working(), kKindChannel1, 0, {2, 2, 0}));
    r.Set(indField::FreqR, 453125000);
    r.Store(b.Working());
    const auto differences = indCompare::Run(a, b);
    // The transmit frequency, shown as "<-" while it followed, now shows its own value; both in
    // the order of the sheet's columns.
    ASSERT_EQ(differences.size(), 2u) << differences.back().Line();
    EXPECT_EQ(differences[0].Line(),
              "Conventional channels, row 1\tRX freq (MHz)\t450.100000\t453.125000");
    EXPECT_EQ(differences[0].link, "[St_Mch]GI_Sheet_Mch,C 3");
    EXPECT_EQ(differences[1].Line(), "Conventional channels, row 1\tTX freq (MHz)\t<-\t450.100000");
}

TEST(Compare, ListsEachDifferingFieldOnceUnderTheSheetThatShowsIt) {
    cellstest::Overlays overlays;
    indDocument a, b;
    for (indDocument* d : {&a, &b}) {
        d->SetInitialFolder(testsupport::binDir());
        d->BuildUp(0);
        // One signalling encoder entry, named, with a four-digit code.
        wa::SetListCount(d->Working(), wa::kListEncoders, 1);
        indChRecord r;
        ASSERT_TRUE(r.Load(d->Working(), kKindEncoder, 0, {}));
        r.SetText(indField::EncName, "ENC 1");
        r.SetText(indField::EncCode, "1234");
        r.Store(d->Working());
    }
    // The code differs, and b has one more channel (every channel count changes with it).
    indChRecord r;
    ASSERT_TRUE(r.Load(b.Working(), kKindEncoder, 0, {}));
    r.SetText(indField::EncCode, "1235");
    r.Store(b.Working());
    ASSERT_GE(wa::AddChannel(b.Working(), 2), 0);
    const auto differences = indCompare::Run(a, b);
    ASSERT_FALSE(differences.empty());
    std::set<std::string> lines;
    int codes = 0;
    for (const indDifference& d : differences) {
        EXPECT_TRUE(lines.insert(d.Line()).second) << "listed twice: " << d.Line();
        // Popup items and counts beside a list are no row's fields.
        EXPECT_NE(d.sheet.rfind("Settings, row", 0), 0u) << d.Line();
        if (d.a == "1234" && d.b == "1235") ++codes;
    }
    EXPECT_EQ(codes, 1) << "the encoder code once, as its sheet shows it";
}
