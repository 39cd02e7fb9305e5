// The editor's grid at work: a full repaint of a channel-like sheet of 30 columns in a
// 1280 x 1024 view with every visible cell served by the cell handler, the time from a key press
// to the repainted cursor, and the sheet's layout. The repaint is measured for 250 and for 2000
// rows: it must not grow with rows outside the view.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <cstdlib>
#include <memory>

#include "BenchSheets.h"
#include "clone/cells/cmcEvMan.h"
#include "clone/ui/cuiGrid.h"
#include "clone/ui/cuiSheet.h"

namespace {

constexpr int kCols = 30;

struct Shown {
    std::unique_ptr<QWidget> window;
    std::unique_ptr<cuiSheet> sheet;

    explicit Shown(int rows) {
        window = std::make_unique<QWidget>();
        window->resize(1280, 1024);
        sheet = cuiSheet::Create(window.get(), "GB_Ch" + std::to_string(rows), nullptr);
        sheet->Show();
        window->show();
        QApplication::processEvents();
        sheet->Grid()->setFocus();
        QApplication::processEvents();
    }
};

void BM_FullRepaint(benchmark::State& state) {
    Shown s(static_cast<int>(state.range(0)));
    cuiGrid& g = *s.sheet->Grid();
    for (auto _ : state) g.viewport()->repaint();
    state.counters["cells_painted"] = g.PaintedCells();
    state.counters["viewport_w"] = g.viewport()->width();
    state.counters["viewport_h"] = g.viewport()->height();
}
BENCHMARK(BM_FullRepaint)
    ->Arg(250)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_KeyToRepaint(benchmark::State& state) {
    Shown s(250);
    cuiGrid& g = *s.sheet->Grid();
    bool down = true;
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, down ? Qt::Key_Down : Qt::Key_Up, Qt::NoModifier);
        QApplication::sendEvent(&g, &press);
        QApplication::processEvents();  // delivers the repaint of the two rows
        down = !down;
    }
    state.counters["cells_painted"] = g.PaintedCells();
}
BENCHMARK(BM_KeyToRepaint)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_SheetLayout(benchmark::State& state) {
    for (auto _ : state) {
        auto sheet = cuiSheet::Create(nullptr, "GB_Ch250", nullptr);
        sheet->Layout();
        benchmark::DoNotOptimize(sheet->RowCount());
    }
}
BENCHMARK(BM_SheetLayout)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchsheets::InstallOverlay(benchsheets::ChannelSheet(250, kCols) +
                                benchsheets::ChannelSheet(2000, kCols));
    cmcEvMan events;
    benchsheets::Host host;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
