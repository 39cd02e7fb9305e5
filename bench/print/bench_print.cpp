// Print All of a populated document (the radio simulator's memory: channels of all four systems
// with their talk groups, repeaters and black lists) into a PDF: pages per second, and the longest
// single step of the job, which is what one tick of the main window's periodic task can cost while
// a job runs (one sheet at most).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>

#include <cstdlib>

#include "clone/cells/cmcEvMan.h"
#include "clone/model/indDocument.h"
#include "clone/text/cmcGTex.h"
#include "clone/ui/cuiMain.h"
#include "clone/ui/cuiPrint.h"

namespace {

QTemporaryDir* g_dir = nullptr;
cuiMain* g_main = nullptr;

// The simulator's memory with a number of channels, saved as a clone file; empty on failure.
std::string PopulatedFile(int channels) {
    const QString link = g_dir->filePath(QString("sim%1").arg(channels));
    const QString save = g_dir->filePath(QString("full%1.icf").arg(channels));
    QProcess sim;
    sim.start(QString(Q58_BIN_DIR) + "/radiosim",
              {"--link", link, "--save", save, "--channels", QString::number(channels)});
    if (!sim.waitForStarted(10000)) return {};
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(link) && t.elapsed() < 10000) sim.waitForFinished(20);
    sim.terminate();
    if (!sim.waitForFinished(10000) || sim.exitCode() != 0) return {};
    return save.toStdString();
}

void BM_PrintAllToPdf(benchmark::State& state) {
    const std::string file = PopulatedFile(static_cast<int>(state.range(0)));
    if (file.empty() || g_main->Document().OpenFile(file, true) != indDocument::kOk) {
        state.SkipWithError("no populated document from the simulator");
        return;
    }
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
// 60 channels: the simulator's radio in service, many trunked channels with their set windows;
// 249: the channel list full (mostly conventional channels).
BENCHMARK(BM_PrintAllToPdf)
    ->Arg(60)
    ->Arg(249)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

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
    const int status = 0;
    {
        QApplication app(argc, argv);
        QTemporaryDir dir;
        g_dir = &dir;
        cuiSettings settings;
        QMainWindow form;
        cuiMain main("PGQ58LM", indDocument::kImageSize, settings);
        main.initialFolder = Q58_BIN_DIR;
        main.BuildUI(form, {}, {});
        g_main = &main;
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        g_main = nullptr;
    }
    RegisterHelpGTex(nullptr);
    RegisterGTex(nullptr);
    return status;
}
