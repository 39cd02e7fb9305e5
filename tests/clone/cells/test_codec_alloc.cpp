// Sheets ask every visible cell for its text on every repaint: the codecs' display path (key
// code 0) may allocate nothing once the capsule's text has room. Counted here with the global
// allocation functions of this test program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>

#include "CellsTestSupport.h"
#include "clone/cells/cmcCodec.h"

#if defined(__SANITIZE_ADDRESS__)
// Q58_ASAN is set from either GCC's macro or Clang's feature check. It selects counting through
// the sanitizer's hooks instead of replacing the global operator new.
#define Q58_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define Q58_ASAN 1
#endif
#endif

namespace {
// Allocations are counted only while this flag is set, so gtest's own allocations between measured
// windows are left out.
bool g_counting = false;
size_t g_allocations = 0;
}  // namespace

#ifdef Q58_ASAN
// Under the address sanitizer every allocation passes its hooks.
#include <sanitizer/allocator_interface.h>
namespace {
void OnMalloc(const volatile void*, size_t) {
    if (g_counting) ++g_allocations;
}
void OnFree(const volatile void*) {}
// The initializer of this namespace-scope constant installs the hooks during static
// initialization, before any test runs.
const int g_hooks = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
}  // namespace
#else
// Counts every allocation made while counting is on. A zero-byte request becomes one byte so
// malloc yields a usable pointer, and a failed malloc throws as operator new must. The default
// array and nothrow forms pass through this function, so they are counted as well.
void* operator new(size_t n) {
    if (g_counting) ++g_allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// The replaced deletes must release with free, since every block came from malloc.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
#endif

TEST(CodecDisplayPath, AllocatesNothingOnceTheTextHasRoom) {
    cellstest::Overlays overlays;
    // The counter sees allocations at all.
    g_counting = true;
    // Shows that the counter sees allocations at all; otherwise a zero count below would prove
    // nothing.
    auto probe = std::make_unique<std::string>(100, 'x');
    g_counting = false;
    ASSERT_GT(g_allocations, 0u);
    // A byte area shared by the cases that read raw bytes; the bytes not listed are zero.
    uint8_t area[32] = {'A', 'B', 0x80 | 'C', 16, 1, 2, 3};
    uint8_t count = 4;
    struct Case {
        const char* name;
        std::function<void(cmcCellCapsule&, int, uint8_t&)> show;
    } cases[] = {
        {"choice",
         [](auto& c, int i, auto& r) {
             int32_t v = i % 53;
             cmcCodec::Choice(c, v, cmcCodec::kListCTone, r);
         }},
        {"bit choice",
         [&](auto& c, int i, auto& r) { cmcCodec::BitChoice(c, area, 2, i % 16, r); }},
        {"integer",
         [](auto& c, int i, auto& r) {
             int32_t v = i;
             cmcCodec::Integer(c, v, {0, 2550, 0, 10, false, nullptr, true}, r);
         }},
        {"decimal",
         [](auto& c, int i, auto& r) {
             int32_t v = -i * 12500;
             cmcCodec::Decimal(c, v, {6, 4, -99.975, 99.975, 12500, 1, true, false}, r);
         }},
        {"timer",
         [](auto& c, int i, auto& r) {
             int32_t v = i % 3;
             cmcCodec::Timer(c, v, CL_Mch_Tot, r);
         }},
        {"frequency",
         [](auto& c, int i, auto& r) {
             // Each step moves the channel by 625 from 146000000, up to 146036875 at i = 59.
             cmcCodec::FreqChannel ch{146000000 + i * 625, 146000000, true, true};
             cmcCodec::Frequency(c, ch, true, 0, r);
         }},
        {"tone",
         [](auto& c, int i, auto& r) {
             cmcCodec::ToneSetting rx{static_cast<uint8_t>(i % 4), static_cast<uint16_t>(i % 50),
                                      023},
                 tx;
             cmcCodec::Tone(c, rx, tx, i % 5 == 0, r);
         }},
        {"signal code",
         [&](auto& c, int, auto& r) { cmcCodec::SignalCode(c, area, 10, count, r); }},
        {"digit code",
         [&](auto& c, int, auto& r) { cmcCodec::DigitCode(c, area + 4, 3, true, r); }},
        {"scrambler",
         [](auto& c, int i, auto& r) {
             int32_t v = i % 3;
             cmcCodec::ScramblerCode(c, v, r);
         }},
        {"run time",
         [](auto& c, int i, auto& r) {
             // Run times from 0 to 84960 as i goes from 0 to 59, alternating the flag on even and
             // odd i.
             int32_t v = i * 1440;
             cmcCodec::RunTime(c, v, i % 2 == 0, r);
         }},
        {"fixed text", [&](auto& c, int, auto& r) { cmcCodec::FixedText(c, area, 16, r); }},
        {"segment text",
         [&](auto& c, int, auto& r) { cmcCodec::SegmentText(c, area, 8, false, area + 16, r); }},
    };
    for (const auto& c : cases) {
        cmcCellCapsule cap;
        cmcCellCanvas canvas;
        cap.canvas = &canvas;
        // Gives the text room up front, since the guarantee only holds once the capsule's text has
        // room.
        cap.displayText.reserve(64);
        uint8_t result = 0;
        // The first pass lets lazily read lists and texts allocate, and lets displayText reach the
        // length the shown values need.
        for (int i = 0; i < 60; ++i) c.show(cap, i, result);  // lists and texts read once
        g_allocations = 0;
        g_counting = true;
        // The same 60 values again, now counted; any allocation here comes from the display path
        // itself.
        for (int i = 0; i < 60; ++i) c.show(cap, i, result);
        g_counting = false;
        // The case name identifies which codec allocated.
        EXPECT_EQ(g_allocations, 0u) << c.name;
    }
}
