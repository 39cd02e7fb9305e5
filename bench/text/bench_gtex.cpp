// Overlay look-ups over a realistic overlay: 6,000 entries of a few lines each, one long sheet
// layout of 300 lines, and the end marker.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "clone/text/cmcGTex.h"

namespace {

constexpr int kEntries = 6000;

const std::string& OverlayPath() {
    static const std::string path = [] {
        char tmpl[] = "/tmp/q58bench.XXXXXX";
        const int fd = mkstemp(tmpl);
        close(fd);
        std::ofstream out(tmpl, std::ios::binary);
        for (int i = 0; i < kEntries; ++i) {
            out << "#GI_Sheet_Key_" << i << "\n";
            for (int l = 0; l < 4; ++l)
                out << "Text line " << l << " of entry " << i << ", with some width to it\n";
            if (i == kEntries / 2) {
                out << "#GI_Sheet_Layout_Cells\n";
                for (int l = 0; l < 300; ++l)
                    out << "CellModel_Edit,Flex_" << l << ",10,20,30,40,label " << l << "\n";
            }
        }
        out << "#End_Of_Ovl\n";
        return std::string(tmpl);
    }();
    return path;
}

std::unique_ptr<cmcGTex> Fresh() {
    auto t = std::make_unique<cmcGTex>();
    t->SetFile(OverlayPath());
    return t;
}

// The first look-up of a key near the end indexes the whole file.
void BM_FirstLookupOfLateKey(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto t = Fresh();
        state.ResumeTiming();
        benchmark::DoNotOptimize(t->GetText("GI_Sheet_Key_5990"));
    }
}
BENCHMARK(BM_FirstLookupOfLateKey)->Unit(benchmark::kMillisecond);

// Repeated look-ups of a few hot keys spread over the file, once indexed.
void BM_HotKeys(benchmark::State& state) {
    auto t = Fresh();
    t->GetText("GI_Sheet_Key_5999");
    const std::string keys[] = {"GI_Sheet_Key_10", "GI_Sheet_Key_2500", "GI_Sheet_Key_5999",
                                "GI_Sheet_Key_4000"};
    size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(t->GetText(keys[k++ % 4]));
    }
}
BENCHMARK(BM_HotKeys)->Unit(benchmark::kMicrosecond);

// Reading a 300-line entry line by line, as a sheet is built.
void BM_Read300LineEntry(benchmark::State& state) {
    auto t = Fresh();
    for (auto _ : state) {
        for (int l = 0; l < 300; ++l)
            benchmark::DoNotOptimize(t->GetText("GI_Sheet_Layout_Cells", l));
    }
}
BENCHMARK(BM_Read300LineEntry)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
