/*
 * Prints sheets onto a paged device. cuiPrintMargins turns millimetre margins into a pixel
 * rectangle, and cuiPlanPages splits column widths and row heights into page spans that repeat the
 * fixed leading columns and rows. cuiSheetPrinter lays out one sheet per link, shrinks the font
 * while a page does not fit, and draws the frame and cells page by page; while a link prints it
 * answers the event manager's questions about list number, sheet letter and channel for the sheet
 * being built. cuiPrintJob works through its links one Step at a time, queues per-channel
 * follow-up sheets after a 'P' or 'L' channel sheet, and ends the painter and posts event 13 in
 * Finish.
 */
#include "clone/ui/cuiPrint.h"

#include <QFontMetrics>
#include <QPagedPaintDevice>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "clone/cells/cmcEvMan.h"
#include "clone/cells/cmcRecordKind.h"
#include "clone/cells/indActiveCell.h"
#include "clone/image/cmcEeprom.h"
#include "clone/model/indWorkArea.h"
#include "clone/text/cmcGTex.h"
#include "clone/ui/cuiPaint.h"
#include "clone/ui/cuiStMch.h"
#include "platform/QtPlatform.h"

namespace {

// How many times the font may be reduced for one page; after the last try the page is drawn as
// laid out, even if it still exceeds the content area.
constexpr int kMaxShrinks = 3;

// Reads the key's first text as a decimal integer. A missing key, or text that does not start with
// a number, gives fallback: "12pt" gives 12, "pt" gives the fallback.
int TextNumber(const char* key, int fallback) {
    cmcGTex& t = GTex();
    if (!t.HasKey(key)) return fallback;
    const std::string s = t.GetText(key, 0);
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    return end == s.c_str() ? fallback : static_cast<int>(v);
}

std::string TextOrEmpty(const char* key) {
    cmcGTex& t = GTex();
    return t.HasKey(key) ? t.GetText(key, 0) : std::string();
}

// The list number and the letter a sheet's parameter carries ("R 9": 'R', 9).
int ParameterList(const std::string& parameter) {
    // The number after the first blank; with no blank, or a number outside 0..11, the list is 0:
    // "R 9" gives 9, "R 15" gives 0.
    const size_t blank = parameter.find(' ');
    if (blank == std::string::npos) return 0;
    const int list = std::atoi(parameter.c_str() + blank + 1);
    return list >= 0 && list <= 11 ? list : 0;
}

}  // namespace

// Parses up to four comma-separated values: left, top, right, bottom. A missing, unparsable,
// negative, non-finite or too large part stays 0. Right and bottom are measured back from the page
// edges. Example: "10,10,10,10" at 300 dpi on a page 2480 wide gives perMm 11.81, left
// trunc(118.1) = 118 and right trunc(2361.9) = 2361.
cuiPrintRect cuiPrintMargins(const std::string& millimetres, int dpi, int pageWidth,
                             int pageHeight) {
    double mm[4] = {0, 0, 0, 0};
    size_t at = 0;
    // at may equal the size after a trailing comma, so that part is read as empty and left 0.
    for (int i = 0; i < 4 && at <= millimetres.size(); ++i) {
        const size_t comma = millimetres.find(',', at);
        const std::string part =
            millimetres.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        char* end = nullptr;
        const double v = std::strtod(part.c_str(), &end);
        if (end != part.c_str() && std::isfinite(v) && v >= 0 && v < 10000) mm[i] = v;
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    const double perMm = dpi / 25.4;
    cuiPrintRect r;
    r.left = static_cast<int>(std::trunc(mm[0] * perMm));
    r.top = static_cast<int>(std::trunc(mm[1] * perMm));
    r.right = static_cast<int>(std::trunc(pageWidth - mm[2] * perMm));
    r.bottom = static_cast<int>(std::trunc(pageHeight - mm[3] * perMm));
    return r;
}

// The fixed leading entries repeat on every page, so each page starts with their extent and adds
// entries while they fit. The first entry of a page is always taken, even when it alone overflows,
// so every pass advances. Example: sizes {10,30,30,30}, fixed 1, available 70 gives pages {1,2}
// (10+30+30 = 70) and {3,1}.
std::vector<cuiPrintSpan> cuiPlanPages(const std::vector<int>& sizes, int fixed, int available,
                                       const std::function<bool(int)>& blocked) {
    std::vector<cuiPrintSpan> pages;
    const int n = static_cast<int>(sizes.size());
    fixed = std::clamp(fixed, 0, n);
    int fixedExtent = 0;
    for (int i = 0; i < fixed; ++i) fixedExtent += sizes[i];
    int first = fixed;
    while (first < n) {
        int end = first;
        int extent = fixedExtent;
        while (end < n && (end == first || extent + sizes[end] <= available)) {
            extent += sizes[end];
            ++end;
        }
        // Never cut a cell that spans into the next page's first entry.
        if (blocked) {
            // A page must not start at a blocked entry. The end moves back to the nearest
            // unblocked entry, keeping at least one entry on the page. If none is found, the
            // full-length end stands. Example: first 2, end 6, entries 6 and 5 blocked, 4 not,
            // gives page {2,2}.
            int e = end;
            while (e < n && e - 1 > first && blocked(e)) --e;
            if (e < n && !blocked(e)) end = e;
        }
        pages.push_back({first, end - first});
        first = end;
    }
    return pages;
}

// ---------------------------------------------------------------------------------------------

cuiSheetPrinter::cuiSheetPrinter(QPagedPaintDevice& device, int dpi)
    : m_device(device), m_dpi(std::max(1, dpi)), m_marks(12) {}

// Closes the painter if a job left it open.
cuiSheetPrinter::~cuiSheetPrinter() {
    End();
}

// An active painter counts as success. A failed begin is remembered, so later calls return false
// without trying the device again.
bool cuiSheetPrinter::Begin() {
    if (m_painter.isActive()) return true;
    if (m_failed) return false;
    if (!m_painter.begin(&m_device)) m_failed = true;
    return !m_failed;
}

void cuiSheetPrinter::End() {
    if (m_painter.isActive()) m_painter.end();
}

// Answers only questions, and only while a sheet is being built or printed. The sheet letter set
// with SetSystemLetter wins over the parameter's first character; an empty parameter gives 0.
void cuiSheetPrinter::OnEvent(void* self, const cmcEvent& e) {
    auto* printer = static_cast<cuiSheetPrinter*>(self);
    cmcEvMan* events = cmcEvMan::Instance();
    if (!printer->m_current || !events || e.mode != cmcEvMan::kQuestion) return;
    const std::string& parameter = printer->m_current->Parameter();
    switch (e.number) {
        case kEvAskListNumber:
            events->Answer(ParameterList(parameter));
            break;
        case kEvAskSheetLetter:
            events->Answer(printer->m_letter   ? static_cast<unsigned char>(printer->m_letter)
                           : parameter.empty() ? 0
                                               : static_cast<unsigned char>(parameter[0]));
            break;
        case kEvCurrentChannel:
            events->Answer(printer->m_channel);
            break;
        default:
            break;
    }
}

// m_current is cleared before creation and set before Layout, so questions raised during Layout
// are answered from this sheet's parameter. The print scale is dpi / 120, at least 1 (600 dpi
// gives 5). Without a handler of its own the sheet is served by indActiveCell::Serve.
std::unique_ptr<cuiSheet> cuiSheetPrinter::Build(const std::string& link, int fontSize) {
    m_current = nullptr;
    std::unique_ptr<cuiSheet> sheet = cuiSheet::Create(nullptr, link, &m_marks);
    sheet->SetHandler(m_handler ? m_handler : cuiCellServe(&indActiveCell::Serve));
    sheet->SetPrinting(std::max(1, m_dpi / 120), fontSize);
    m_current = sheet.get();
    sheet->Layout();
    return sheet;
}

// The title goes left and the rev text right on the top line, with a rule a pixels thick one gap
// below. The maker text goes right-aligned on the bottom line, with a rule above it. With h = 50,
// a = 6.
void cuiSheetPrinter::DrawFrame(cuiSheet& sheet, const cuiPrintRect& r, const QFont& font) {
    QPainter& p = m_painter;
    const QFontMetrics fm(font, &m_device);
    const int h = fm.height();
    const int a = static_cast<int>(0.1 * h + 1);
    p.setFont(font);
    p.setPen(Qt::black);
    const QString title = platform::fromAnsi(sheet.PrintTitle());
    const QString rev = platform::fromAnsi(TextOrEmpty("GI_Sys_AppTitleRev"));
    const QString maker = platform::fromAnsi(TextOrEmpty("GI_Sys_Maker"));
    p.drawText(r.left, r.top + fm.ascent(), title);
    p.drawText(r.right - 1 - fm.horizontalAdvance(rev), r.top + fm.ascent(), rev);
    p.fillRect(QRect(r.left, r.top + h + a, r.Width(), a), Qt::black);
    const int makerTop = r.bottom - h - 1;
    p.drawText(r.right - 1 - fm.horizontalAdvance(maker), makerTop + fm.ascent(), maker);
    p.fillRect(QRect(r.left, r.bottom - h - a - a, r.Width(), a), Qt::black);
}

// Returns the pages printed. With print false it only lays the sheet out and records the font
// size. The guard unsubscribes and clears m_current on every return path.
int cuiSheetPrinter::PrintLink(const std::string& link, const cuiPrintRect& rect, bool print) {
    cmcEvMan* events = cmcEvMan::Instance();
    if (events) events->Subscribe(&cuiSheetPrinter::OnEvent, this);
    struct Unsubscribe {
        cuiSheetPrinter* self;
        cmcEvMan* events;
        ~Unsubscribe() {
            if (events) events->Unsubscribe(&cuiSheetPrinter::OnEvent, self);
            self->m_current = nullptr;
        }
    } unsubscribe{this, events};

    // 1. The print font: its pixel height at the printer's resolution.
    int fontSize = std::max(1, TextNumber("GI_Sys_Printer_FontPoints", 9) * m_dpi / 72);
    std::unique_ptr<cuiSheet> sheet = Build(link, fontSize);
    m_lastFontSize = fontSize;
    if (!print || !sheet->IsPrintable() || sheet->ColCount() < 1 || sheet->RowCount() < 1) return 0;
    if (m_abort && *m_abort) return 0;

    // 2. Header and footer; the content between them.
    QFont frameFont = sheet->BaseCell().font ? cuiPaint::Font(*sheet->BaseCell().font) : QFont();
    frameFont.setBold(false);
    frameFont.setItalic(false);
    frameFont.setUnderline(false);
    frameFont.setStrikeOut(false);
    frameFont.setPixelSize(std::max(1, TextNumber("GI_Sys_Printer_FrameFont", 8) * m_dpi / 72));
    const int h = QFontMetrics(frameFont, &m_device).height();
    const int a = static_cast<int>(0.1 * h + 1);
    // The content sits below the header line, its rule and a 5a gap, and above the footer
    // likewise. With h = 50 and a = 6 its top is rect.top + 86.
    const QRect content(QPoint(rect.left, rect.top + h + a + 5 * a),
                        QPoint(rect.right - 1, rect.bottom - h - a - 5 * a - 1));
    if (content.width() < 1 || content.height() < 1) return 0;

    // 3. The pages, planned with the first layout.
    auto sizes = [](cuiSheet& s, bool cols) {
        std::vector<int> v(cols ? s.ColCount() : s.RowCount());
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = cols ? s.ColWidth(static_cast<int>(i)) : s.RowHeight(static_cast<int>(i));
        return v;
    };
    // Clamped to one less than the count, so at least one column or row is left for the page
    // spans.
    const int fixedCols = std::clamp(sheet->FixedColsWanted(), 0, sheet->ColCount() - 1);
    const int fixedRows = std::clamp(sheet->FixedRowsWanted(), 0, sheet->RowCount() - 1);
    // A column is blocked when a fixed-row cell in it continues a cell to its left, so a column
    // page never begins inside a spanning header cell.
    auto continuation = [&](int col) {
        for (int r = 0; r < fixedRows; ++r)
            if (sheet->At(col, r).cell.layout & cmcCellObj::kContinuation) return true;
        return false;
    };
    // Spans are planned once from the first layout. Later shrinking keeps these spans and only
    // makes them fit.
    const std::vector<cuiPrintSpan> colPages =
        cuiPlanPages(sizes(*sheet, true), fixedCols, content.width(), continuation);
    const std::vector<cuiPrintSpan> rowPages =
        cuiPlanPages(sizes(*sheet, false), fixedRows, content.height());

    int printed = 0;
    const std::string title = sheet->PrintTitle();
    for (const cuiPrintSpan& rows : rowPages) {
        for (const cuiPrintSpan& cols : colPages) {
            // 4. Shrink the font while this page does not fit.
            int width = 0;
            int height = 0;
            // Example: content height 1000, page height 1250, font 75 gives ratio 0.8 and font 60,
            // and the sheet is rebuilt. The loop stops when the page fits, after kMaxShrinks
            // tries, when the ratio no longer lowers the size, or when the page is empty. The
            // rebuilt sheet stays in use, so later pages never get a larger font.
            for (int shrink = 0;; ++shrink) {
                width = 0;
                height = 0;
                for (int c = 0; c < fixedCols; ++c) width += sheet->ColWidth(c);
                for (int c = cols.first; c < cols.first + cols.count; ++c)
                    width += sheet->ColWidth(c);
                for (int r = 0; r < fixedRows; ++r) height += sheet->RowHeight(r);
                for (int r = rows.first; r < rows.first + rows.count; ++r)
                    height += sheet->RowHeight(r);
                if ((width <= content.width() && height <= content.height()) ||
                    shrink == kMaxShrinks || width < 1 || height < 1)
                    break;
                const double ratio = std::min(static_cast<double>(content.height()) / height,
                                              static_cast<double>(content.width()) / width);
                const int smaller = std::max(1, static_cast<int>(fontSize * ratio));
                if (smaller >= fontSize) break;
                fontSize = smaller;
                sheet = Build(link, fontSize);
                m_lastFontSize = fontSize;
            }
            if (!sheet->IsPrintable() || (m_abort && *m_abort)) return printed;

            // The first page opens the painter. Later pages call newPage only once something was
            // printed; m_pagePrinted persists across links, so each sheet starts on a fresh page.
            if (!m_painter.isActive()) {
                if (!Begin()) return printed;
            } else if (m_pagePrinted) {
                m_device.newPage();
            }
            m_pagePrinted = true;
            DrawFrame(*sheet, rect, frameFont);

            // Cells from the content's top-left corner: fixed parts first, then the page's.
            std::vector<int> colList;
            std::vector<int> rowList;
            for (int c = 0; c < fixedCols; ++c) colList.push_back(c);
            for (int c = cols.first; c < cols.first + cols.count; ++c) colList.push_back(c);
            for (int r = 0; r < fixedRows; ++r) rowList.push_back(r);
            for (int r = rows.first; r < rows.first + rows.count; ++r) rowList.push_back(r);
            int fixedWidth = 0;
            for (int c = 0; c < fixedCols; ++c) fixedWidth += sheet->ColWidth(c);
            // save and restore keep the per-cell clipping from leaking into the next page's frame.
            m_painter.save();
            int y = content.top();
            for (int r : rowList) {
                int x = content.left();
                const int rh = sheet->RowHeight(r);
                for (int c : colList) {
                    const int cw = sheet->ColWidth(c);
                    // A page cell never paints over the fixed columns.
                    if (c >= fixedCols)
                        m_painter.setClipRect(
                            QRect(content.left() + fixedWidth, y, content.width() * 4, rh));
                    else
                        m_painter.setClipping(false);
                    sheet->DrawCell(m_painter, c, r, QRect(x, y, cw, rh));
                    x += cw;
                }
                y += rh;
            }
            m_painter.restore();
            ++printed;
            ++m_pages;
            m_pageTitles.push_back(title);
        }
    }
    // Each page adds its sheet's title to the page list; the sheet list gets the title once, and
    // only when a page came out.
    if (printed > 0) m_sheetTitles.push_back(title);
    return printed;
}

// ---------------------------------------------------------------------------------------------

cuiPrintJob::cuiPrintJob(cuiSheetPrinter& printer, cmcEeprom& image, std::vector<std::string> links,
                         const cuiPrintRect& rect)
    : m_printer(printer), m_image(image), m_links(std::move(links)), m_rect(rect) {}

// For one follow-up sheet it sets the list count, the channel-list state, the window channel and
// the system letter (system 0 is 'P', others 'L'). After printing it restores each one. A negative
// list, or no work area, leaves list counts untouched.
void cuiPrintJob::PrintFollowUp(const char* link, int list, int count, int channel, int system,
                                bool repeaters, bool blackList) {
    // The list count and the channel-list state are those of the set window while it prints,
    // and the main window's again afterwards (printing changes nothing in the document).
    const bool counted = list >= 0 && wa::HasWorkArea(m_image);
    const int savedCount = counted ? wa::ListCount(m_image, list) : 0;
    if (counted) wa::SetListCount(m_image, list, count);
    cmcChannelListState& state = ChannelListState();
    const cmcChannelListState saved = state;
    state.mode = m_mode;
    state.repeaterWindow = repeaters;
    state.blackListWindow = blackList;
    const int windowChannel = cuiStMch::WindowChannel();
    const int windowSystem = cuiStMch::WindowSystem();
    cuiStMch::SetWindowChannel(channel, system);
    m_printer.SetSystemLetter(system == 0 ? 'P' : 'L');
    m_printer.PrintLink(link, m_rect);
    m_printer.SetSystemLetter(0);
    cuiStMch::SetWindowChannel(windowChannel, windowSystem);
    state = saved;
    if (counted) wa::SetListCount(m_image, list, savedCount);
}

// Does one unit of work per call and returns false once the job is over. m_node indexes the links;
// the three counters hold the follow-up sheets still pending for the current channel sheet.
bool cuiPrintJob::Step() {
    if (!m_active) return false;
    if (!m_begun) {
        m_begun = true;
        if (!m_printer.Begin()) {
            Finish();
            return false;
        }
    }
    if (m_node >= m_links.size()) {
        Finish();
        return false;
    }
    // Mode 2 is set after a 'P' channel sheet, so only then is system 0 used.
    const int system = m_mode == 2 ? 0 : 1;  // Passport 0, LTR 1
    // The channel rises as the pending counter falls. With m_total 3 and talk groups pending 3, 2,
    // 1, the channels are 0, 1, 2. Each category runs over all channels before the next one
    // starts.
    const int channel = m_total - (m_repeaters > 0    ? m_repeaters
                                   : m_talkGroups > 0 ? m_talkGroups
                                                      : m_blackLists);
    // Record counts are read only for a channel inside the work area's range; otherwise the
    // follow-up prints with a count of 0.
    const bool records =
        wa::HasWorkArea(m_image) && channel >= 0 && channel < wa::kRecordsPerSystem;
    m_printer.SetChannel(channel);
    if (m_repeaters > 0) {
        const int n = records ? wa::Repeaters(m_image, system, channel) : 0;
        PrintFollowUp(kRepeaterLink, wa::kListRepeaters, n, channel, system, true, false);
        --m_repeaters;
    } else if (m_talkGroups > 0) {
        const int n = records ? wa::TalkGroups(m_image, system, channel) : 0;
        PrintFollowUp(kTalkGroupLink, wa::kListTalkGroups, n, channel, system, false, false);
        --m_talkGroups;
    } else if (m_blackLists > 0) {
        const int n = records ? wa::BlackListBits(m_image, system, channel) : 0;
        PrintFollowUp(kBlackListLink, kListBlackList, n, channel, system, false, true);
        --m_blackLists;
    } else {
        m_printer.SetChannel(0);
        const std::string& link = m_links[m_node];
        const cuiSheetLink l = cuiSheetLink::Parse(link);
        // A channel sheet of a system without channels is not printed.
        const bool emptyChannels =
            l.key == "GI_Sheet_Mch" && !l.parameter.empty() && wa::HasWorkArea(m_image) &&
            wa::ListCount(m_image, wa::kListSystem0 + wa::SystemOfLetter(l.parameter[0])) <= 0;
        if (!emptyChannels) m_printer.PrintLink(link, m_rect);
        // After a 'P' sheet, talk groups then black lists follow for each channel. After an 'L'
        // sheet, repeaters then talk groups follow.
        if (l.key == "GI_Sheet_Mch" && !l.parameter.empty() && wa::HasWorkArea(m_image)) {
            if (l.parameter[0] == 'P') {
                m_total = std::clamp(wa::ListCount(m_image, wa::kListSystem0 + 0), 0,
                                     wa::kRecordsPerSystem);
                m_talkGroups = m_blackLists = m_total;
                m_mode = 2;
            } else if (l.parameter[0] == 'L') {
                m_total = std::clamp(wa::ListCount(m_image, wa::kListSystem0 + 1), 0,
                                     wa::kRecordsPerSystem);
                m_repeaters = m_talkGroups = m_total;
                m_mode = 3;
            }
        }
        // Follow-ups are pending, so the node is not advanced; the next steps print them.
        if (m_repeaters + m_talkGroups + m_blackLists > 0) return true;
        m_mode = 1;
        ++m_node;
        return true;
    }
    // After the last follow-up the channel sheet is laid out again without printing, then the job
    // moves to the next link.
    if (m_repeaters + m_talkGroups + m_blackLists == 0) {
        // The follow-ups are done: the channel sheet is laid out again for its own state.
        m_printer.SetChannel(0);
        m_printer.PrintLink(m_links[m_node], m_rect, false);
        m_mode = 1;
        ++m_node;
    }
    return true;
}

// Calls Step until the job finishes.
void cuiPrintJob::RunToEnd() {
    while (Step()) {
    }
}

// Ends the painter, marks the job inactive and posts event 13 to the event manager.
void cuiPrintJob::Finish() {
    m_printer.End();
    m_active = false;
    if (cmcEvMan* events = cmcEvMan::Instance()) events->Post(13);
}
