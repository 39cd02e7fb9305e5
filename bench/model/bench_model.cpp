// A full document: open (read with checks, expand, normalise) and save (normalise with pack,
// durable write), and pack and expand on their own. The document is the simulator's memory of
// a radio in service with the most channels it builds.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "clone/image/cmcEeprom.h"
#include "clone/image/indDocFile.h"
#include "clone/model/indDocument.h"
#include "clone/model/indMemMap.h"
#include "clone/model/indWorkArea.h"
#include "clone/text/cmcGTex.h"
#include "tools/radiosim/DefaultMemory.h"

namespace {

// The disk's temporary folder by default (real fsync cost), or the folder in Q58_BENCH_DIR.
std::string Folder() {
    const char* dir = std::getenv("Q58_BENCH_DIR");
    return dir && *dir ? dir : "/tmp";
}

std::string FilePath(const char* what) {
    return Folder() + "/q58_bench_" + what + "_" + std::to_string(getpid()) + ".icf";
}

// A document with the initial file loaded and the full memory saved as a clone file.
struct Fixture {
    Fixture(int channels) : path(FilePath("doc")) {
        GTex().SetFile(std::string(Q58_BIN_DIR) + "/PGQ58LM.OVL");
        document.SetInitialFolder(Q58_BIN_DIR);
        document.BuildUp(0);
        const radiosim::Memory memory = radiosim::buildDefaultMemory(channels, 3);
        cmcEeprom image;
        image.SetSize(indDocument::kImageSize);
        image.WriteBlock(0, memory.data(), static_cast<int32_t>(memory.size()));
        indDocFile::Save(path, image, true);
    }
    ~Fixture() { unlink(path.c_str()); }
    indDocument document;
    std::string path;
};

void BM_DocumentOpen(benchmark::State& state) {
    Fixture f(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        if (f.document.OpenFile(f.path, true) != 0) state.SkipWithError("open failed");
    }
    state.counters["channels"] = wa::ListLength(f.document.Working());
}
BENCHMARK(BM_DocumentOpen)
    ->Arg(radiosim::kDefaultChannels)
    ->Arg(radiosim::kMaxChannels)
    ->Unit(benchmark::kMillisecond);

void BM_DocumentSave(benchmark::State& state) {
    Fixture f(static_cast<int>(state.range(0)));
    f.document.OpenFile(f.path, true);
    const std::string out = FilePath("save");
    for (auto _ : state) {
        if (f.document.Save(out, true) != 0) state.SkipWithError("save failed");
    }
    unlink(out.c_str());
}
BENCHMARK(BM_DocumentSave)
    ->Arg(radiosim::kDefaultChannels)
    ->Arg(radiosim::kMaxChannels)
    ->Unit(benchmark::kMillisecond);

void BM_Pack(benchmark::State& state) {
    Fixture f(radiosim::kDefaultChannels);
    f.document.OpenFile(f.path, true);
    for (auto _ : state) benchmark::DoNotOptimize(memmap::Pack(f.document.Working()));
}
BENCHMARK(BM_Pack)->Unit(benchmark::kMicrosecond);

void BM_Expand(benchmark::State& state) {
    Fixture f(radiosim::kDefaultChannels);
    f.document.OpenFile(f.path, true);
    cmcEeprom& w = f.document.Working();
    for (auto _ : state) {
        std::fill(w.Data() + wa::kListCounts, w.Data() + wa::kEnd, 0);
        memmap::Expand(w);
    }
}
BENCHMARK(BM_Expand)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
