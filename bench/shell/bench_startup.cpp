// Start-up of the cloning program, from exec to the main window shown (offscreen), as the
// program itself reports it, and the whole run from exec to exit.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Runs the program once with the start-up probe; returns the milliseconds it reports.
double RunOnce(double& wallMs) {
    static char tmpl[] = "/tmp/q58start.XXXXXX";
    static const std::string home = mkdtemp(tmpl);
    const std::string cmd = "env XDG_CONFIG_HOME=" + home + " XDG_RUNTIME_DIR=" + home +
                            " QT_QPA_PLATFORM=offscreen Q58_STARTUP_PROBE=1 " Q58_BIN_DIR
                            "/PGQ58LM";
    const auto t0 = std::chrono::steady_clock::now();
    FILE* p = popen(cmd.c_str(), "r");
    double shown = -1;
    if (p) {
        if (std::fscanf(p, "shown %lf", &shown) != 1) shown = -1;
        pclose(p);
    }
    wallMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    return shown;
}

void BM_StartupToWindowShown(benchmark::State& state) {
    double shownTotal = 0, wallTotal = 0;
    for (auto _ : state) {
        double wall = 0;
        const double shown = RunOnce(wall);
        if (shown < 0) {
            state.SkipWithError("the program did not report its window");
            break;
        }
        shownTotal += shown;
        wallTotal += wall;
        state.SetIterationTime(shown / 1000.0);
    }
    state.counters["shown_ms"] = benchmark::Counter(shownTotal, benchmark::Counter::kAvgIterations);
    state.counters["exec_to_exit_ms"] =
        benchmark::Counter(wallTotal, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_StartupToWindowShown)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
