// The undo history's cost: 1,000 single-cell edits (a channel name each, on a document full of
// channels) recorded as steps; the counters give the history's memory with the shadow image
// (bound: 10 MB) and the time one step takes to record.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "clone/model/indChRecord.h"
#include "clone/model/indDocument.h"
#include "clone/model/indWorkArea.h"
#include "clone/text/cmcGTex.h"

namespace {

void BM_UndoThousandCellEdits(benchmark::State& state) {
    GTex().SetFile(std::string(Q58_BIN_DIR) + "/PGQ58LM.OVL");
    indDocument document;
    document.SetInitialFolder(Q58_BIN_DIR);
    document.BuildUp(0);
    for (int i = 0; i < 100; ++i) wa::AddChannel(document.Working(), 2);
    document.New();
    size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        document.History().Reset(document.Working());
        state.ResumeTiming();
        for (int step = 0; step < 1000; ++step) {
            indChRecord r;
            r.Load(document.Working(), kKindChannel1, step % 100, {2, 2, 0});
            char name[16];
            std::snprintf(name, sizeof name, "E%d", step);
            r.SetText(indField::Name, name);
            r.Store(document.Working());
            document.History().Record("Change Name", document.Working());
        }
        bytes = document.History().MemoryBytes();
    }
    state.counters["history_bytes"] = double(bytes);
    state.counters["history_MB"] = double(bytes) / (1024.0 * 1024.0);
    state.counters["within_10MB"] = bytes < 10u * 1024 * 1024 ? 1 : 0;
    state.counters["steps"] = double(document.History().Steps());
}
BENCHMARK(BM_UndoThousandCellEdits)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
