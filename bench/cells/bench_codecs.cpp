// The cell model's hot paths: parsing a large sheet definition into cells, and the display path
// of every codec (key code 0), which sheets run for every visible cell on every repaint. The
// display path is also counted for heap allocations: it should make none once the capsule's
// text has its room.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "clone/cells/cmcCellObj.h"
#include "clone/cells/cmcCodec.h"
#include "clone/cells/cmcFCache.h"
#include "clone/text/cmcGTex.h"

namespace {
// Counts every call of the replaced global operator new in this process; DisplayPath reads it
// before and after its timed loop, so the difference is the number of heap allocations the codec
// calls made.
size_t g_allocations = 0;
}  // namespace

// Replaces the global allocating operator new for the whole program, so allocations inside any
// library count too; a zero-size request asks malloc for one byte so a non-null pointer comes
// back, and a failed malloc throws bad_alloc.
void* operator new(size_t n) {
    ++g_allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Memory from the replaced new comes from malloc, so every delete must release it with free.
void operator delete(void* p) noexcept {
    std::free(p);
}
// The sized form ignores the size and frees like the unsized one.
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}

namespace {

// 250 rows of 30 cells make 7,500 cells per parse; kValues is the number of display calls in one
// timed iteration.
constexpr int kRows = 250;
constexpr int kColumns = 30;
constexpr int kValues = 10000;

// Binary mode keeps the bytes as stored, line ends included.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// One row of a channel sheet: a row number, then 29 data cells of the row's channel.
std::string SheetRow() {
    // Columns take the keys in turn by c % 9: column 1 gets CL_Mch_FreqR, column 9 wraps round to
    // CL_Mch_Text.
    static const char* const keys[] = {"CL_Mch_Text",    "CL_Mch_FreqR",   "CL_Mch_FreqT",
                                       "CL_Mch_CTone_R", "CL_Mch_CTone_T", "CL_Mch_Nar",
                                       "CL_Mch_RfPo",    "CL_Mch_Tot",     "CL_Mch_Scrm_Code"};
    std::string row = "{S>(%CT_Mch.CL_Mch_No[@ch0])}\\(@ch0+1)";
    for (int c = 1; c < kColumns; ++c) {
        row += "|{($Data)>(%";
        row += keys[c % std::size(keys)];
        row += "[@ch0])}";
    }
    return row;
}

// The program's overlay with the sheet definition added, registered for the process.
struct BenchOverlay {
    std::string path;
    cmcGTex text;
    cmcHelpGTex help;
    BenchOverlay() {
        // The marker must be present: if rfind returns npos, erase throws std::out_of_range. The
        // 250 rows go into a Bench_Sheet_Cells section, closed by a "#" line before the end marker
        // is put back.
        std::string ovl = ReadFile(Q58_BIN_DIR "/PGQ58LM.OVL");
        ovl.erase(ovl.rfind("#End_Of_Ovl"));
        ovl += "#Bench_Sheet_Cells\n";
        const std::string row = SheetRow();
        for (int r = 0; r < kRows; ++r) ovl += row + "\n";
        ovl += "#\n#End_Of_Ovl\n";
        // The process id in the name keeps concurrent runs from sharing a file; if fopen fails,
        // nothing is written.
        path = "/tmp/q58_bench_cells_" + std::to_string(getpid()) + ".OVL";
        if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(ovl.data(), 1, ovl.size(), f);
            std::fclose(f);
        }
        text.SetFile(path);
        help.SetFile(Q58_BIN_DIR "/PGQ58LMHELP.OVL");
        // Both texts are registered for the process until the destructor clears them, which it
        // does before removing the temporary file.
        RegisterGTex(&text);
        RegisterHelpGTex(&help);
    }
    ~BenchOverlay() {
        RegisterGTex(nullptr);
        RegisterHelpGTex(nullptr);
        std::remove(path.c_str());
    }
};

// Function-local static: built on the first call only and destroyed at program exit, so all
// benchmarks share one overlay file.
BenchOverlay& Overlay() {
    static BenchOverlay overlay;
    return overlay;
}

// All cells of the 250 x 30 sheet, the rows as the sheet reads them from the overlay.
void BM_ParseSheet250x30(benchmark::State& state) {
    Overlay();
    std::vector<std::string> lines;
    // Only a line starting with '#' ends the loop, such as the closing line written after the 250
    // rows; an empty line is kept as a row.
    for (int r = 0;; ++r) {
        std::string line = GTex().GetText("Bench_Sheet_Cells", r);
        if (!line.empty() && line[0] == '#') break;
        lines.push_back(std::move(line));
    }
    // The cells are created once and parsed into again on every iteration, so object construction
    // stays out of the timing.
    std::vector<cmcCellObj> cells(static_cast<size_t>(kRows * kColumns));
    cmcCellObj basic;
    basic.ParseItem("{(Font=,,,,9)(PopupMenu=GI_PMenu_Cell)}");
    int64_t parsed = 0;
    for (auto _ : state) {
        size_t i = 0;
        for (int r = 0; r < kRows; ++r) {
            // Only the first row variable is set, to the row index; aggregate initialisation
            // zeroes the rest, e.g. row 3 gives {3, 0, ...}.
            int32_t vars[cmcCellObj::kRowVariables] = {r};
            std::string_view rest = lines[static_cast<size_t>(r)];
            // Each ParseItem returns the rest of the line still to parse; the do-while parses at
            // least one cell per row, and the size check stops at the 7,500th cell.
            do {
                rest = cells[i++].ParseItem(rest, vars, &basic);
            } while (!rest.empty() && i < cells.size());
        }
        // Counts the cells actually parsed, which is less than 7,500 if some rows end early.
        parsed += static_cast<int64_t>(i);
        benchmark::DoNotOptimize(cells.back().argument);
    }
    state.SetItemsProcessed(parsed);
    state.counters["cells"] = static_cast<double>(kRows * kColumns);
}
BENCHMARK(BM_ParseSheet250x30)->Unit(benchmark::kMillisecond);

// The display path of one codec over 10,000 stored values; reports allocations per call.
template <typename Fn>
void DisplayPath(benchmark::State& state, Fn fn) {
    Overlay();
    cmcCellCapsule cap;
    // With 64 characters reserved, a display text up to that length needs no growth, so the count
    // reflects the codec's own allocations.
    cap.displayText.reserve(64);
    cmcCellCanvas canvas;
    cap.canvas = &canvas;
    uint8_t result = 0;
    // One-time allocations, such as first cache fills, happen here and are not counted.
    for (int i = 0; i < 100; ++i) fn(cap, i, result);  // warm the caches
    size_t allocations = 0;
    int64_t calls = 0;
    for (auto _ : state) {
        const size_t before = g_allocations;
        for (int i = 0; i < kValues; ++i) fn(cap, i, result);
        allocations += g_allocations - before;
        calls += kValues;
        benchmark::DoNotOptimize(cap.displayText.data());
    }
    state.SetItemsProcessed(calls);
    // E.g. 5,000 allocations over 10,000 calls reports 0.5; the check avoids dividing by zero when
    // no iteration ran.
    state.counters["allocs_per_call"] =
        calls ? static_cast<double>(allocations) / static_cast<double>(calls) : 0;
}

void BM_DisplayChoice(benchmark::State& s) {
    DisplayPath(s, [](cmcCellCapsule& c, int i, uint8_t& r) {
        int32_t v = i % 52;
        cmcCodec::Choice(c, v, cmcCodec::kListCTone, r);
    });
}
void BM_DisplayBitChoice(benchmark::State& s) {
    DisplayPath(s, [](cmcCellCapsule& c, int i, uint8_t& r) {
        uint8_t area[2] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)};
        cmcCodec::BitChoice(c, area, 2, i % 16, r);
    });
}
void BM_DisplayInteger(benchmark::State& s) {
    DisplayPath(s, [](cmcCellCapsule& c, int i, uint8_t& r) {
        // i % 256 - 128 covers -128 to 127, the signed-byte range.
        int32_t v = i % 256 - 128;
        cmcCodec::Integer(c, v, cmcCodec::IntParams::SignedByte(), r);
    });
}
void BM_DisplayDecimal(benchmark::State& s) {
    DisplayPath(s, [](cmcCellCapsule& c, int i, uint8_t& r) {
        // i from 0 to 9,999 gives -62,500,000 to 62,487,500 in steps of 12,500, well inside int32.
        int32_t v = (i - 5000) * 12500;
        cmcCodec::Decimal(c, v, {6, 4, -99.975, 99.975, 12500, 1, true, false}, r);
    });
}
void BM_DisplayTimer(benchmark::State& s) {
    DisplayPath(s, [](cmcCellCapsule& c, int i, uint8_t& r) {
        int32_t v = i % 256;
        cmcCodec::Timer(c, v, CL_Mch_Tot, r);
    });
}
void BM_DisplayFrequency(benchmark::State& s) {
    DisplayPath(s, [](cmcCellCapsule& c, int i, uint8_t& r) {
        // At i = 9,999 the values reach 260,987,500 and 208,493,750, still inside int32; the third
        // argument alternates with i's parity.
        cmcCodec::FreqChannel ch{136000000 + i * 12500, 146000000 + i * 6250, true, false};
        cmcCodec::Frequency(c, ch, (i & 1) != 0, 0, r);
    });
}
void BM_DisplayTone(benchmark::State& s) {
    DisplayPath(s, [](cmcCellCapsule& c, int i, uint8_t& r) {
        // The first field is 3 on every fourth value (i % 4 == 0) and 1 otherwise.
        cmcCodec::ToneSetting rx{static_cast<uint8_t>(i % 4 ? 1 : 3), static_cast<uint16_t>(i % 50),
                                 static_cast<uint16_t>(i % 512)};
        cmcCodec::ToneSetting tx;
        cmcCodec::Tone(c, rx, tx, false, r);
    });
}
void BM_DisplaySignalCode(benchmark::State& s) {
    DisplayPath(s, [](cmcCellCapsule& c, int i, uint8_t& r) {
        uint8_t code[10] = {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0'};
        // Cycles from 0 through 10, so both zero and the full length of the 10-byte code occur.
        uint8_t count = static_cast<uint8_t>(i % 11);
        cmcCodec::SignalCode(c, code, 10, count, r);
    });
}
void BM_DisplayDigitCode(benchmark::State& s) {
    DisplayPath(s, [](cmcCellCapsule& c, int i, uint8_t& r) {
        // The first byte runs from 0 to 15, past the decimal digits.
        uint8_t digits[6] = {static_cast<uint8_t>(i % 16), 1, 2, 3, 4, 5};
        cmcCodec::DigitCode(c, digits, 6, true, r);
    });
}
void BM_DisplayScramblerCode(benchmark::State& s) {
    DisplayPath(s, [](cmcCellCapsule& c, int i, uint8_t& r) {
        int32_t v = i % 256;
        cmcCodec::ScramblerCode(c, v, r);
    });
}
void BM_DisplayRunTime(benchmark::State& s) {
    DisplayPath(s, [](cmcCellCapsule& c, int i, uint8_t& r) {
        int32_t v = i * 143;
        cmcCodec::RunTime(c, v, true, r);
    });
}
void BM_DisplayFixedText(benchmark::State& s) {
    DisplayPath(s, [](cmcCellCapsule& c, int i, uint8_t& r) {
        // The seventh byte cycles through '0' to '9'; the remaining nine bytes are zero.
        uint8_t text[16] = {'C', 'l', 'o', 'n', 'e', ' ', static_cast<uint8_t>('0' + i % 10)};
        cmcCodec::FixedText(c, text, 16, r);
    });
}
void BM_DisplaySegmentText(benchmark::State& s) {
    DisplayPath(s, [](cmcCellCapsule& c, int i, uint8_t& r) {
        // Static, so it is built once; only its first two bytes are nonzero.
        static const uint8_t user[32] = {0x12, 0x34};
        // The third byte sets the high bit over a digit, e.g. i = 3 gives 0x80 | 0x33 = 0xB3.
        uint8_t name[8] = {'C', 'H', static_cast<uint8_t>(0x80 | ('0' + i % 10)), 16, ' ', 'A',
                           'B', 'C'};
        cmcCodec::SegmentText(c, name, 8, false, user, r);
    });
}
void BM_DisplayReadOnly(benchmark::State& s) {
    // The value index is ignored, so this measures the fixed cost of a call.
    DisplayPath(s, [](cmcCellCapsule& c, int, uint8_t& r) { cmcCodec::ReadOnly(c, r); });
}

// Microseconds, since one iteration is 10,000 display calls.
BENCHMARK(BM_DisplayChoice)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DisplayBitChoice)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DisplayInteger)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DisplayDecimal)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DisplayTimer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DisplayFrequency)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DisplayTone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DisplaySignalCode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DisplayDigitCode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DisplayScramblerCode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DisplayRunTime)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DisplayFixedText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DisplaySegmentText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DisplayReadOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
