// Clone file write and read of the whole transceiver memory, and the byte buffer as a queue.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "clone/image/cmcBuff.h"
#include "clone/image/cmcCldFile.h"
#include "clone/image/cmcEeprom.h"

namespace {

const cmcCldRange kWholeMemory[] = {{0x0000, 0x7FDF}, {1, 0}};
constexpr int32_t kImageSize = 3385430;  // the model's image: clone memory plus working area

// A folder for the files: the disk's temporary folder by default (real fsync cost), or the
// folder named by Q58_BENCH_DIR.
std::string Folder() {
    const char* dir = std::getenv("Q58_BENCH_DIR");
    return dir && *dir ? dir : "/tmp";
}

std::string FilePath() {
    return Folder() + "/q58_bench_" + std::to_string(getpid()) + ".icf";
}

void Prepare(cmcEeprom& image, cmcCldFile& file) {
    image.SetSize(kImageSize);
    for (int32_t a = 0; a <= 0x7FDF; ++a) image.SetByte(a, static_cast<uint8_t>(a * 31 + 7));
    file.SetImage(&image);
    file.SetModelNumber(0x2725);
    file.SetMapRev(3);
    file.SetComment("BENCH");
    file.SetQuiet(true);
    file.SetMapRevTest([](int rev) { return rev <= 3; });
}

void BM_CldFileWriteWholeMemory(benchmark::State& state) {
    cmcEeprom image;
    cmcCldFile file;
    Prepare(image, file);
    const std::string path = FilePath();
    for (auto _ : state) {
        if (file.Write(path, kWholeMemory) != 0) state.SkipWithError("write failed");
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_CldFileWriteWholeMemory)->Unit(benchmark::kMicrosecond);

void BM_CldFileReadWholeMemoryWithCheck(benchmark::State& state) {
    cmcEeprom image;
    cmcCldFile file;
    Prepare(image, file);
    const std::string path = FilePath();
    file.Write(path, kWholeMemory);
    for (auto _ : state) {
        if (file.Read(path, kWholeMemory) != 0) state.SkipWithError("read failed");
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_CldFileReadWholeMemoryWithCheck)->Unit(benchmark::kMicrosecond);

// n single-byte appends, then n take-fronts; the per-byte time stays flat as n grows.
void BM_BuffAppendThenTakeFront(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        cmcBuff b;
        for (int32_t i = 0; i < n; ++i) b.Append(static_cast<uint8_t>(i));
        int sum = 0;
        for (int32_t i = 0; i < n; ++i) sum += b.TakeFront();
        benchmark::DoNotOptimize(sum);
    }
    state.counters["per_byte"] =
        benchmark::Counter(static_cast<double>(n) * state.iterations(),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BuffAppendThenTakeFront)
    ->Arg(1 << 16)
    ->Arg(1000000)
    ->Arg(1 << 23)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
