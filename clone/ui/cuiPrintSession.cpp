/*
 * Runs a print job without blocking the main window. Start lets the user set up a printer, builds
 * a cuiSheetPrinter and a cuiPrintJob over it, disables the main window and shows a printing
 * dialog whose Cancel button raises m_abort. Each Tick then runs one job step until the job ends,
 * and Finish re-enables the window and reports a failed printer. PrintAllNow runs the same job in
 * one go for the preview and the command line, with no dialog and no abort flag.
 */
#include "clone/ui/cuiPrintSession.h"

#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QWidget>

#include "clone/text/cmcGTex.h"
#include "clone/ui/cuiPrint.h"
#include "platform/Messages.h"
#include "platform/QtPlatform.h"

namespace {

// A missing text key yields an empty string; for the margins that means every edge counts as 0 mm.
std::string Text(const char* key, int line) {
    cmcGTex& t = GTex();
    return t.HasKey(key) ? t.GetText(key, line) : std::string();
}

// The printable rectangle of a printer set up for full pages.
cuiPrintRect RectOf(QPrinter& printer) {
    // Full-page mode makes width and height cover the whole sheet of paper, so the millimetre
    // margins are measured from the paper's edge.
    printer.setFullPage(true);
    const int dpi = printer.resolution();
    return cuiPrintMargins(Text("GI_Sys_Printer_Margins", 0), dpi, printer.width(),
                           printer.height());
}

}  // namespace

cuiPrintSession::cuiPrintSession() = default;

cuiPrintSession::~cuiPrintSession() {
    // A running job is aborted and drained to its end, so that it calls End on the printer and
    // closes the painter before the printer and sheet printer are destroyed.
    if (Active()) {
        m_abort = true;
        while (Tick()) {
        }
    }
    // The QPointer is null once Finish has handed the dialog to deleteLater and it has gone.
    delete m_dialog.data();
}

bool cuiPrintSession::Active() const {
    return m_job && m_job->Active();
}

int cuiPrintSession::PagesPrinted() const {
    return m_sheets ? m_sheets->Pages() : 0;
}

bool cuiPrintSession::Start(QWidget* mainWindow, std::vector<std::string> links, cmcEeprom& image) {
    // Only one job at a time, and an empty link list prints nothing.
    if (Active() || links.empty()) return false;
    // A PDF file can always be printed to when the print dialog exists.
    const bool available =
        printerAvailable ? printerAvailable()
                         : (QT_CONFIG(printdialog) || !QPrinterInfo::availablePrinters().isEmpty());
    if (!available) {
        platform::showMessage(Text("GI_Sys_AppTitle", 0),
                              GTex().GetTextBlock("GI_Sys_Printer_NoPrinter"),
                              platform::MsgIcon::Error, platform::MsgButtons::Ok);
        return false;
    }
    m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // The copy count is forced to one again after the dialog, whatever was chosen there.
    m_printer->setCopyCount(1);
    bool accepted = false;
    if (setupDialog) {
        accepted = setupDialog(*m_printer, mainWindow);
    } else {
#if QT_CONFIG(printdialog)
        QPrintDialog dialog(m_printer.get(), mainWindow);
        dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
        accepted = dialog.exec() == QDialog::Accepted;
#endif
    }
    if (!accepted) {
        m_printer.reset();
        return false;
    }
    m_printer->setCopyCount(1);
    const cuiPrintRect rect = RectOf(*m_printer);
    m_abort = false;
    // m_abort is reset before the sheet printer gets its address, so the Cancel button of an
    // earlier job cannot stop this one.
    m_sheets = std::make_unique<cuiSheetPrinter>(*m_printer, m_printer->resolution());
    m_sheets->SetAbortFlag(&m_abort);
    m_job = std::make_unique<cuiPrintJob>(*m_sheets, image, std::move(links), rect);
    m_main = mainWindow;
    // The main window stays disabled until Finish, so the image is not edited while its sheets
    // print.
    if (m_main) m_main->setEnabled(false);
    ShowDialog(mainWindow);
    return true;
}

void cuiPrintSession::ShowDialog(QWidget* mainWindow) {
    // The dialog has no parent, because disabling the main window would otherwise disable it and
    // its Cancel button with it.
    auto* d = new QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    d->setWindowTitle(platform::fromAnsi(Text("GI_Sys_Printer_PrintingDialog", 0)));
    auto* label = new QLabel(platform::fromAnsi(Text("GI_Sys_Printer_PrintingDialog", 1)), d);
    m_cancel = new QPushButton(platform::fromAnsi(Text("GI_Sys_Printer_PrintingDialog", 2)), d);
    m_cancel->setDefault(true);
    label->adjustSize();
    m_cancel->adjustSize();
    // Example: label 100×20 and button 30 high give a 200×150 dialog, the label at (50,40) and a
    // 120-wide button at (40,105).
    const int lw = std::max(1, label->width());
    const int lh = std::max(1, label->height());
    m_cancel->resize(static_cast<int>(lw * 1.2), m_cancel->height());
    const int bh = m_cancel->height();
    d->setFixedSize(2 * lw, 3 * (lh + bh));
    label->move((d->width() - lw) / 2, 2 * lh);
    m_cancel->move((d->width() - m_cancel->width()) / 2, static_cast<int>(d->height() - 1.5 * bh));
    QObject::connect(m_cancel, &QPushButton::clicked, d, [this] { m_abort = true; });
    // Escape and the close button cancel too; the dialog stays until the job has run out.
    QObject::connect(d, &QDialog::rejected, d, [this, d] {
        m_abort = true;
        // Escape or the close button hides the dialog; it is shown again while steps remain.
        if (Active()) d->show();
    });
    if (mainWindow) {
        const QRect g = mainWindow->frameGeometry();
        d->move(g.center() - QPoint(d->width() / 2, d->height() / 2));
    }
    m_dialog = d;
    d->show();
}

bool cuiPrintSession::Tick() {
    if (!Active()) return false;
    m_job->Step();
    if (!m_job->Active()) {
        Finish();
        return false;
    }
    return true;
}

void cuiPrintSession::Finish() {
    // A printer that refused the document is not a job done.
    const bool failed = (m_sheets && !m_sheets->Succeeded()) ||
                        (m_printer && m_printer->printerState() == QPrinter::Error);
    if (m_main) {
        m_main->setEnabled(true);
        m_main->activateWindow();
        m_main->setFocus();
    }
    // Deferred deletion and cleared pointers make Dialog and CancelButton return null once the job
    // has ended.
    if (m_dialog) m_dialog->deleteLater();
    m_dialog = nullptr;
    m_cancel = nullptr;
    if (failed)
        platform::showMessage(Text("GI_Sys_AppTitle", 0),
                              GTex().GetTextBlock("GI_AppMess_PrintFailed"),
                              platform::MsgIcon::Error, platform::MsgButtons::Ok);
}

bool cuiPrintSession::PrintAllNow(QPrinter& printer, const std::vector<std::string>& links,
                                  cmcEeprom& image, int* pages) {
    const cuiPrintRect rect = RectOf(printer);
    cuiSheetPrinter sheets(printer, printer.resolution());
    cuiPrintJob job(sheets, image, links, rect);
    job.RunToEnd();
    if (pages) *pages = sheets.Pages();
    return sheets.Succeeded() && printer.printerState() != QPrinter::Error;
}

void cuiPrintSession::Preview(QWidget* parent, const std::vector<std::string>& links,
                              cmcEeprom& image) {
#if QT_CONFIG(printpreviewdialog)
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog dialog(&printer, parent);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&](QPrinter* p) { PrintAllNow(*p, links, image); });
    dialog.exec();
#else
    (void)parent;
    (void)links;
    (void)image;
#endif
}
