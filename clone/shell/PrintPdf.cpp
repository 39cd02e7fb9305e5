/*
 * Prints every sheet of a clone file into a PDF from the command line, without a visible window.
 * runPrintPdf registers the text tables and builds the usual cuiMain interface on a hidden main
 * window. It then opens the file and passes the tree links and the working image to
 * cuiPrintSession. Once the Qt objects are gone it unregisters the tables.
 */
#include "clone/shell/PrintPdf.h"

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QPrinter>
#include <cstdio>
#include <cstring>
#include <string>

#include "clone/cells/cmcEvMan.h"
#include "clone/model/indDocument.h"
#include "clone/text/cmcGTex.h"
#include "clone/ui/cuiMain.h"
#include "clone/ui/cuiPrintSession.h"
#include "platform/Messages.h"

namespace {

// The exit status when the command line is not exactly the switch, the output and the input.
constexpr int kUsageStatus = 2;
constexpr int kWriteFailedStatus = 74;
constexpr int kPdfDpi = 600;

}  // namespace

bool printPdfRequested(int argc, char** argv) {
    return argc > 1 && std::strcmp(argv[1], kPrintPdfSwitch) == 0;
}

int runPrintPdf(int argc, char** argv) {
    // argv[0] is the program, so the four arguments are the program, the switch, OUT.pdf and FILE.
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s %s OUT.pdf FILE\n", argc > 0 ? argv[0] : "PGQ58LM",
                     kPrintPdfSwitch);
        return kUsageStatus;
    }
    const std::string out = argv[2];
    const std::string file = argv[3];
    platform::setProgramName("PGQ58LM");
    // Nothing is shown: message boxes go to standard error (no presenter is installed).
    qputenv("QT_QPA_PLATFORM", "offscreen");
    cmcGTex gtex;
    RegisterGTex(&gtex);
    cmcHelpGTex helpGtex;
    RegisterHelpGTex(&helpGtex);
    cmcEvMan evMan;
    int status = 0;
    {
        QApplication app(argc, argv);
        cuiSettings settings;
        QMainWindow form;
        cuiMain main("PGQ58LM", indDocument::kImageSize, settings);
        main.BuildUI(form, {}, {});
        // When the open fails, nothing is printed and the open's result code becomes the exit
        // status.
        status = main.Document().OpenFile(file);
        if (status == indDocument::kOk) {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QFile::decodeName(out.c_str()));
            printer.setResolution(kPdfDpi);
            printer.setPageSize(QPageSize(QPageSize::A4));
            // Most sheets are wide tables.
            printer.setPageOrientation(QPageLayout::Landscape);
            printer.setDocName(QFile::decodeName(file.c_str()));
            if (!cuiPrintSession::PrintAllNow(printer, main.TreeLinks(),
                                              main.Document().Working())) {
                std::fprintf(stderr, "Cannot write '%s'.\n", out.c_str());
                status = kWriteFailedStatus;
            }
        }
        main.CloseSheet();
    }
    RegisterHelpGTex(nullptr);
    RegisterGTex(nullptr);
    return status;
}
