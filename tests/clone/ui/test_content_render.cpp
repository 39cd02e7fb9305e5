// Renders the main window with every sheet of the tree, and a choice popup, to PNG files, for
// looking at the editor's content (scripts/render-sheets runs it under a virtual X server). It
// runs only when Q58_RENDER_SHEETS names the output folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <cstdlib>

#include "TestSupport.h"
#include "clone/cells/cmcCellObj.h"
#include "clone/cells/cmcEvMan.h"
#include "clone/cells/cmcSegment.h"
#include "clone/model/indDocument.h"
#include "clone/model/indWorkArea.h"
#include "clone/text/cmcGTex.h"
#include "clone/ui/cuiCharEdit.h"
#include "clone/ui/cuiGrid.h"
#include "clone/ui/cuiHelpTopic.h"
#include "clone/ui/cuiMain.h"
#include "clone/ui/cuiSegText.h"
#include "clone/ui/cuiSelectPopup.h"
#include "clone/ui/cuiSheet.h"

namespace {

void PutText(cmcEeprom& img, int32_t a, const char* text, int n) {
    for (int i = 0; i < n; ++i) img.SetByte(a + i, static_cast<uint8_t>(*text ? *text++ : ' '));
}

// A few channels in each system so that the channel sheets have rows to show.
void Populate(cmcEeprom& img) {
    const char* names[] = {"DISPATCH", "FIRE 1", "WORKSHOP", "YARD"};
    for (int system = 0; system < 4; ++system) {
        for (int n = 0; n < 3; ++n) {
            const int index = wa::AddChannel(img, system);
            if (index < 0) return;
            const int32_t r = wa::RecordAddress(system, index);
            PutText(img, r + 16, names[(system + n) % 4], 8);
            const uint32_t f = 450000000 + 12500 * (40 * system + n);
            wa::Put32(img, r + (system == 0 ? 30 : 28), f);
            wa::Put32(img, r + (system == 0 ? 34 : 32), f + 5000000);
        }
    }
    PutText(img, 448, "FLEET NORTH", 16);
    PutText(img, 464, "PROGRAMMED BY AB", 16);
}

std::string FileName(const std::string& link) {
    std::string out;
    for (char c : link) out += (std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
    return out;
}

// The folder the pictures go to (Q58_RENDER_SHEETS), empty when none is named.
std::string RenderFolder() {
    const char* dir = std::getenv("Q58_RENDER_SHEETS");
    return dir ? dir : "";
}

void LoadTexts() {
    GTex().SetFile(testsupport::binDir() + "/PGQ58LM.OVL");
    HelpGTex().SetFile(testsupport::binDir() + "/PGQ58LMHELP.OVL");
}

bool Settle(cmcEvMan& events) {
    return testsupport::waitUntil([&] { return !events.RoundScheduled(); }, std::chrono::seconds(2),
                                  [] { QApplication::processEvents(); });
}

}  // namespace

TEST(ContentRender, EverySheetAndAChoicePopupToPng) {
    const std::string out = RenderFolder();
    if (out.empty()) GTEST_SKIP() << "Q58_RENDER_SHEETS names no output folder";
    LoadTexts();
    cmcEvMan events;
    {
        cuiSettings settings;
        QMainWindow form;
        cuiMain main("PGQ58LM", indDocument::kImageSize, settings);
        main.BuildUI(form, {}, {});
        Populate(main.Document().Working());
        form.resize(1100, 700);
        form.show();
        int n = 0;
        for (const std::string& link : main.TreeLinks()) {
            ASSERT_TRUE(main.OpenSheetLink(link));
            Settle(events);
            const QString file = QString::fromStdString(out + "/" + std::to_string(n++) + "-" +
                                                        FileName(link) + ".png");
            EXPECT_TRUE(form.grab().save(file)) << file.toStdString();
        }
        // A choice popup: Enter on the first choice of the common settings.
        ASSERT_TRUE(main.OpenSheetLink("[St_Common]GI_Sheet_Common"));
        cuiSheet* sheet = main.CurrentSheet();
        ASSERT_NE(sheet, nullptr);
        for (int row = 0; row < sheet->RowCount() && !sheet->OpenPopup(); ++row) {
            const cmcCellObj& cell = sheet->At(1, row).cell;
            if (!(cell.state & cmcCellObj::kSelectable)) continue;
            sheet->MoveTo(1, row);
            sheet->SendCapsule(1, row, 13);
            Settle(events);
        }
        ASSERT_NE(sheet->OpenPopup(), nullptr);
        QWidget* popup = sheet->OpenPopup();
        const QPoint corner = popup->geometry().bottomRight() - form.geometry().topLeft();
        QImage shot(form.size().expandedTo(QSize(corner.x() + 1, corner.y() + 1)),
                    QImage::Format_RGB32);
        shot.fill(Qt::white);
        form.render(&shot);
        popup->render(&shot, popup->geometry().topLeft() - form.geometry().topLeft());
        EXPECT_TRUE(shot.save(QString::fromStdString(out + "/popup-choice.png")));
        EXPECT_TRUE(popup->grab().save(QString::fromStdString(out + "/popup-choice-alone.png")));
        main.CloseSheet();
        // The help window at a cell's topic.
        const std::string contents =
            testsupport::binDir() + "/" + GTex().GetText("GI_Sys_MyHelpFile");
        ASSERT_TRUE(
            cuiHelpTopic::Show(cuiHelpTopic::Resolve(contents, 1000 + CL_SetM_SqlLev), contents));
        Settle(events);
        EXPECT_TRUE(
            cuiHelpTopic::Window()->grab().save(QString::fromStdString(out + "/help-window.png")));
        delete cuiHelpTopic::Window();
    }
    Settle(events);
}

// The segment text window over a channel name and the character editor on a user-defined
// character, each on its own, and a clone file whose tone and key settings fail the warning
// check (for a look at the tree's marks in the program).
TEST(ContentRender, SegmentEditorsToPng) {
    const std::string out = RenderFolder();
    if (out.empty()) GTEST_SKIP() << "Q58_RENDER_SHEETS names no output folder";
    LoadTexts();
    cmcEvMan events;
    {
        cuiSettings settings;
        QMainWindow form;
        cuiMain main("PGQ58LM", indDocument::kImageSize, settings);
        main.BuildUI(form, {}, {});
        cmcEeprom& image = main.Document().Working();
        // User-defined character 16: an arrow of the top, middle and right diagonal segments.
        image.SetByte(cmcSegment::kUserCharBase, 0x04);
        image.SetByte(cmcSegment::kUserCharBase + 1, 0xC1);
        form.resize(1000, 600);
        form.show();
        auto* text = new cuiSegText("FIRE 1", false, nullptr, nullptr, {}, nullptr);
        text->show();
        Settle(events);
        EXPECT_TRUE(text->grab().save(QString::fromStdString(out + "/segment-text.png")));
        text->Cancel();
        auto* editor = new cuiCharEdit(&form, 0x04C1, {});
        editor->show();
        Settle(events);
        EXPECT_TRUE(editor->grab().save(QString::fromStdString(out + "/character-editor.png")));
        editor->Reject();
        Settle(events);

        // The window as a channel name opens it: Enter on the name of conventional channel 1.
        ASSERT_TRUE(main.OpenSheetLink("[St_Mch]GI_Sheet_Mch,C 3"));
        Settle(events);
        cuiSheet* sheet = main.CurrentSheet();
        ASSERT_NE(sheet, nullptr);
        for (int row = 0; row < sheet->RowCount() && !main.OpenedSegmentText(); ++row)
            for (int col = 0; col < sheet->ColCount(); ++col)
                if (sheet->At(col, row).cell.key == CL_Mch_Text) {
                    sheet->MoveTo(col, row);
                    sheet->SendCapsule(col, row, 13);
                    Settle(events);
                    break;
                }
        cuiSegText* opened = main.OpenedSegmentText();
        ASSERT_NE(opened, nullptr);
        const QPoint corner = opened->geometry().bottomRight() - form.geometry().topLeft();
        QImage shot(form.size().expandedTo(QSize(corner.x() + 1, corner.y() + 1)),
                    QImage::Format_RGB32);
        shot.fill(Qt::white);
        form.render(&shot);
        opened->render(&shot, opened->geometry().topLeft() - form.geometry().topLeft());
        EXPECT_TRUE(shot.save(QString::fromStdString(out + "/segment-text-at-cell.png")));
        opened->Cancel();
        Settle(events);

        // Conventional channel 1 with tone number 60 (an error), key P0 "Man Down" while the
        // man-down function is off (a warning).
        indDocument& document = main.Document();
        document.New();
        wa::Put16(document.Working(), wa::RecordAddress(2, 0) + 38, 0x4000 | 60);
        wa::Put16(document.Working(), 835 + 6 * 2, 24);
        EXPECT_EQ(document.Save(out + "/warnings.icf", true), 0);
    }
    Settle(events);
}
