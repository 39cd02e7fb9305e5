// Print All of a fully populated document (249 channels of all four systems, with their talk
// groups, repeaters and black lists, as the radio simulator holds them) into a PDF: pages per
// second, and the longest single step of the job, which is what one tick of the main window's
// periodic task can cost while a job runs (one sheet at most).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "clone/cells/cmcEvMan.h"
#include "clone/model/indDocument.h"
#include "clone/text/cmcGTex.h"
#include "clone/ui/cuiMain.h"
#include "clone/ui/cuiPrint.h"

namespace {

QTemporaryDir* g_dir = nullptr;
cuiMain* g_main = nullptr;

// The simulator's memory with 249 channels, saved as a clone file; empty on failure.
std::string PopulatedFile() {
    const QString link = g_dir->filePath("sim");
    const QString save = g_dir->filePath("full.icf");
    QProcess sim;
    sim.start(QString(Q58_BIN_DIR) + "/radiosim",
              {"--link", link, "--save", save, "--channels", "249"});
    if (!sim.waitForStarted(10000)) return {};
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(link) && t.elapsed() < 10000) sim.waitForFinished(20);
    sim.terminate();
    if (!sim.waitForFinished(10000) || sim.exitCode() != 0) return {};
    return save.toStdString();
}

void BM_PrintAllToPdf(benchmark::State& state) {
    const std::vector<std::string> links = g_main->TreeLinks();
    int pages = 0;
    double worstStepMs = 0;
    int steps = 0;
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(g_dir->filePath("all.pdf"));
        printer.setResolution(600);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageOrientation(QPageLayout::Landscape);
        printer.setFullPage(true);
        const cuiPrintRect rect =
            cuiPrintMargins(GTex().GetText("GI_Sys_Printer_Margins", 0), printer.resolution(),
                            printer.width(), printer.height());
        cuiSheetPrinter sheets(printer, printer.resolution());
        cuiPrintJob job(sheets, g_main->Document().Working(), links, rect);
        QElapsedTimer t;
        for (;;) {
            t.start();
            const bool more = job.Step();
            worstStepMs = std::max(worstStepMs, t.nsecsElapsed() / 1e6);
            ++steps;
            if (!more) break;
        }
        pages += sheets.Pages();
    }
    state.counters["pages_per_s"] = benchmark::Counter(pages, benchmark::Counter::kIsRate);
    state.counters["pages"] = benchmark::Counter(pages, benchmark::Counter::kAvgIterations);
    state.counters["steps"] = benchmark::Counter(steps, benchmark::Counter::kAvgIterations);
    state.counters["worst_step_ms"] = worstStepMs;
}
BENCHMARK(BM_PrintAllToPdf)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    cmcGTex gtex;
    gtex.SetFile(std::string(Q58_BIN_DIR) + "/PGQ58LM.OVL");
    RegisterGTex(&gtex);
    cmcHelpGTex help;
    help.SetFile(std::string(Q58_BIN_DIR) + "/PGQ58LMHELP.OVL");
    RegisterHelpGTex(&help);
    cmcEvMan events;
    int status = 0;
    {
        QApplication app(argc, argv);
        QTemporaryDir dir;
        g_dir = &dir;
        const std::string file = PopulatedFile();
        cuiSettings settings;
        QMainWindow form;
        cuiMain main("PGQ58LM", indDocument::kImageSize, settings);
        main.initialFolder = Q58_BIN_DIR;
        main.BuildUI(form, {}, {});
        if (file.empty() || main.Document().OpenFile(file, true) != indDocument::kOk) {
            std::fprintf(stderr, "bench_print: no populated document from the simulator\n");
            status = 1;
        } else {
            g_main = &main;
            benchmark::Initialize(&argc, argv);
            benchmark::RunSpecifiedBenchmarks();
            benchmark::Shutdown();
            g_main = nullptr;
        }
    }
    RegisterHelpGTex(nullptr);
    RegisterGTex(nullptr);
    return status;
}
