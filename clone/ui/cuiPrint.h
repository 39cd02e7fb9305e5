#pragma once
// Printing: sheets laid out against a printer (or a PDF file) and drawn page by page with a
// header and a footer.
//
//   cuiSheetPrinter  prints one sheet link: a hidden sheet in print mode (display scale = dpi /
//                    120), split into column pages that repeat the fixed columns and row pages
//                    that repeat the fixed rows, the font shrunk (at most three times) when one
//                    page of it does not fit.
//   cuiPrintJob      a Print Current or Print All job: one sheet per Step(), channel sheets of the
//                    trunked systems followed by the set-window sheets of each of their channels
//                    (repeaters, talk groups, black list).
//
// The printer's painter is opened by the first page and closed by End().
#include <QFont>
#include <QIcon>
#include <QPainter>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "clone/ui/cuiSheet.h"

class QPagedPaintDevice;
class QPrinter;
class cmcEeprom;

// The printable rectangle in printer pixels (right and bottom are edges, not widths).
struct cuiPrintRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const cuiPrintRect&) const = default;
};

// The printable rectangle of a page from the millimetre margins "l,t,r,b" at dpi dots per
// inch, every edge truncated toward zero. Missing or bad values count as 0 mm.
cuiPrintRect cuiPrintMargins(const std::string& millimetres, int dpi, int pageWidth,
                             int pageHeight);

// One page's share of a run of columns (or rows): the first index and the count.
struct cuiPrintSpan {
    int first = 0;
    int count = 0;
    bool operator==(const cuiPrintSpan&) const = default;
};

// Splits sizes[fixed..] into pages that fit available together with the fixed sizes[0..fixed),
// each at least one entry. blocked(i) true: a page may not end just before entry i (it would
// cut a cell that spans into i); the page then ends earlier unless it would become empty.
std::vector<cuiPrintSpan> cuiPlanPages(const std::vector<int>& sizes, int fixed, int available,
                                       const std::function<bool(int)>& blocked = {});

class cuiSheetPrinter {
  public:
    // The device is drawn on; dpi is its resolution (both directions).
    cuiSheetPrinter(QPagedPaintDevice& device, int dpi);
    ~cuiSheetPrinter();
    cuiSheetPrinter(const cuiSheetPrinter&) = delete;
    cuiSheetPrinter& operator=(const cuiSheetPrinter&) = delete;

    // The cell handler the sheets use (default: the program's cell handler).
    void SetHandler(cuiCellServe handler) { m_handler = std::move(handler); }
    // Set to true (by a Cancel button) to stop every further page.
    void SetAbortFlag(const bool* abort) { m_abort = abort; }
    // The channel a set-window sheet shows (answered to the cell handler while it prints).
    void SetChannel(int channel) { m_channel = channel; }
    // The system letter the cell handler is told while a set-window sheet prints (the letter of
    // its channel's sheet); 0: the printed sheet's own letter.
    void SetSystemLetter(char letter) { m_letter = letter; }

    // Prints the sheet of link inside rect: the number of pages printed. With print false the
    // sheet is only laid out (nothing is drawn).
    int PrintLink(const std::string& link, const cuiPrintRect& rect, bool print = true);
    // Begins the printer's document (the first page); false when the device cannot be drawn on.
    bool Begin();
    // Closes the painter (the document ends); nothing when it was not begun.
    void End();
    // False once the device refused to begin the document.
    bool Succeeded() const { return !m_failed; }
    bool PagePrinted() const { return m_pagePrinted; }
    int Pages() const { return m_pages; }
    // The print title of every page printed so far, in order.
    const std::vector<std::string>& PageTitles() const { return m_pageTitles; }
    // The print title of every sheet that printed at least one page, in order.
    const std::vector<std::string>& SheetTitles() const { return m_sheetTitles; }
    // Print font size (pixels) of the last sheet printed, after any shrinking.
    int LastFontSize() const { return m_lastFontSize; }
    int Dpi() const { return m_dpi; }

  private:
    std::unique_ptr<cuiSheet> Build(const std::string& link, int fontSize);
    void DrawFrame(cuiSheet& sheet, const cuiPrintRect& rect, const QFont& frameFont);
    static void OnEvent(void* self, const struct cmcEvent& e);

    QPagedPaintDevice& m_device;
    int m_dpi;
    QPainter m_painter;
    cuiCellServe m_handler;
    const bool* m_abort = nullptr;
    bool m_pagePrinted = false;
    bool m_failed = false;
    int m_pages = 0;
    int m_channel = 0;
    char m_letter = 0;
    int m_lastFontSize = 0;
    cuiSheet* m_current = nullptr;  // the sheet being laid out or drawn (answers questions)
    std::vector<std::string> m_pageTitles;
    std::vector<std::string> m_sheetTitles;
    std::vector<QIcon> m_marks;  // stand-ins: on paper the marks are drawn shapes
};

class cuiPrintJob {
  public:
    // links: the sheets in order (Print All: the tree's links; Print Current: the shown one).
    // image: the working image (list counts are set for the set-window sheets).
    cuiPrintJob(cuiSheetPrinter& printer, cmcEeprom& image, std::vector<std::string> links,
                const cuiPrintRect& rect);
    // One sheet; false once the job has ended (then End() was called on the printer).
    bool Step();
    bool Active() const { return m_active; }
    // Runs every step at once (the command line).
    void RunToEnd();

    static constexpr const char* kRepeaterLink = "[St_Mch]GI_Sheet_RptSetWin,R 9";
    static constexpr const char* kTalkGroupLink = "[St_Mch]GI_Sheet_GrpSetWin,G 8";
    static constexpr const char* kBlackListLink = "[St_Mch]GI_Sheet_BlackListSetWin,B 11";

  private:
    // The list count of a set-window sheet: talk groups, repeaters or set black-list bits of
    // the channel; the sheet is printed for that channel.
    void PrintFollowUp(const char* link, int list, int count, int channel, int system,
                       bool repeaters, bool blackList);
    static constexpr int kListBlackList = 11;
    void Finish();

    cuiSheetPrinter& m_printer;
    cmcEeprom& m_image;
    std::vector<std::string> m_links;
    cuiPrintRect m_rect;
    bool m_active = true;
    bool m_begun = false;
    int m_mode = 1;
    size_t m_node = 0;
    int m_total = 0;
    int m_repeaters = 0;
    int m_talkGroups = 0;
    int m_blackLists = 0;
};
