// A full read of the virtual radio's memory at 38400 baud with --wire-time: the time from
// sending E2 to receiving the last byte of E5, against the wire time of every byte the
// computer received (echo and answer, ten bit times each). The "ratio" counter should stay
// within 1.00 +- 0.02.
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/SerialDevice.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

const Bytes kSpeed38400 = {0xFE, 0xFE, 0xEE, 0xEF, 0xE8, 0x27, 0x25,
                           0x00, 0x00, 0x01, 0x30, 0x39, 0xFD};
const Bytes kRead = {0xFE, 0xFE, 0xEE, 0xEF, 0xE2, 0x27, 0x25, 0x00, 0x00, 0xFD};

class Simulator {
  public:
    explicit Simulator(const std::vector<std::string>& extra) {
        char tmpl[] = "/tmp/q58bench.XXXXXX";
        m_dir = mkdtemp(tmpl) ? tmpl : "/tmp";
        m_link = m_dir + "/radio";
        std::vector<std::string> args = {Q58_RADIOSIM_PATH, "--link", m_link};
        args.insert(args.end(), extra.begin(), extra.end());
        m_pid = fork();
        if (m_pid == 0) {
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            freopen("/dev/null", "w", stdout);
            execv(argv[0], argv.data());
            _exit(127);
        }
        for (int i = 0; i < 500 && access(m_link.c_str(), F_OK) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~Simulator() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        rmdir(m_dir.c_str());
    }
    const std::string& link() const { return m_link; }

  private:
    std::string m_dir;
    std::string m_link;
    pid_t m_pid = -1;
};

// Reads until the predicate holds for the received bytes or 60 s pass.
bool receive(platform::SerialDevice& dev, Bytes& rx, bool (*done)(const Bytes&)) {
    const auto end = Clock::now() + std::chrono::seconds(60);
    uint8_t buf[4096];
    while (!done(rx)) {
        if (Clock::now() > end) return false;
        pollfd pfd{dev.fd(), POLLIN, 0};
        poll(&pfd, 1, 100);
        const size_t n = dev.read(buf, sizeof buf);
        rx.insert(rx.end(), buf, buf + n);
    }
    return true;
}

bool endsWithE5(const Bytes& rx) {
    // ... E5 text count FD: the last frame's command byte is E5.
    if (rx.size() < 16 || rx.back() != 0xFD) return false;
    return rx[rx.size() - 13] == 0xE5;
}

void BM_FullReadAt38400WithWireTime(benchmark::State& state) {
    Simulator sim({"--wire-time", "--channels", std::to_string(state.range(0))});
    platform::SerialDevice dev;
    platform::SerialSettings settings;
    if (!dev.open(sim.link(), settings)) {
        state.SkipWithError("cannot open the simulator's port");
        return;
    }
    double elapsedSum = 0, wireSum = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        settings.baud = 9600;
        dev.configure(settings);
        dev.write(kSpeed38400.data(), kSpeed38400.size());
        Bytes echo;
        receive(dev, echo, [](const Bytes& rx) { return rx.size() >= 13; });
        settings.baud = 38400;
        dev.configure(settings);

        Bytes rx;
        const auto t0 = Clock::now();
        dev.write(kRead.data(), kRead.size());
        if (!receive(dev, rx, endsWithE5)) {
            state.SkipWithError("the read did not end");
            return;
        }
        const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
        const double wire = double(rx.size()) * 10.0 / 38400.0;
        state.SetIterationTime(elapsed);
        elapsedSum += elapsed;
        wireSum += wire;
        bytes = rx.size();
    }
    state.counters["bytes"] = double(bytes);
    state.counters["wire_s"] = wireSum / double(state.iterations());
    state.counters["ratio"] = elapsedSum / wireSum;
    std::printf(
        "full read at 38400 (%d channels): %zu bytes, wire time %.3f s, took %.3f s (ratio %.4f)\n",
        int(state.range(0)), bytes, wireSum / double(state.iterations()),
        elapsedSum / double(state.iterations()), elapsedSum / wireSum);
}
// The default memory (3 channels, 4.6 kB on the wire) and a full one (250 channels, 51 kB).
BENCHMARK(BM_FullReadAt38400WithWireTime)
    ->Arg(3)
    ->Arg(250)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
