// The field-level compare as a reader of two documents: it changes neither.
#include <gtest/gtest.h>

#include "CellsTestSupport.h"
#include "clone/cells/indCompare.h"
#include "clone/model/indDocument.h"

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
