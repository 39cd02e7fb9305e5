// Clone transfers against the radio simulator with its wire time on: a full read and a full
// write of a radio with 250 channels, at 38400 and at 9600 baud.
//
// Each run is split in two parts:
//   setup_ms     the fixed cost before the transfer: the identify job, the link scripts with
//                their port openings and input flushes, up to the E2 or E3 frame;
//   transfer_ms  from the E2 or E3 frame to the end of the job.
// The transfer is set against the wire time of the bytes that crossed the cable in it (ten bit
// times each; the echo shares the wire with what was sent): "ratio". A write also waits for the
// radio to store each block before its go-ahead (the simulator's memory-write delay, 10 ms by
// default), time no program can avoid: "radio_ms" is that time over the blocks the radio
// acknowledged, and "ratio_radio" the transfer against wire time plus radio time, i.e. the
// program's own overhead. The NoWriteDelay runs set the delay to 0.
//
// The cost to the computer during the transfer: "cpu_ms" (user plus system time of this process)
// and "wakeups" (context switches: each time the process slept and was woken), both also per KiB
// of memory moved, so that a read and a write of similar size compare.
//
// The benchmark waits in the message loop, as the programs do; it never spins.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "clone/image/cmcEeprom.h"
#include "clone/link/indCloneMan.h"
#include "clone/link/indCloneSeq.h"
#include "clone/text/cmcGTex.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The simulator as a child process, with its link in a private folder. Its own output (the
// device path) is not wanted here.
class Sim {
  public:
    explicit Sim(const std::vector<std::string>& options) {
        char tmpl[] = "/tmp/q58bench.XXXXXX";
        m_dir = mkdtemp(tmpl);
        m_link = m_dir + "/radio";
        std::vector<std::string> args = {Q58_BIN_DIR "/radiosim", "--link", m_link};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        for (int i = 0; i < 500 && access(m_link.c_str(), F_OK) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~Sim() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        unlink(m_link.c_str());
        rmdir(m_dir.c_str());
    }
    const std::string& link() const { return m_link; }

  private:
    pid_t m_pid = -1;
    std::string m_dir;
    std::string m_link;
};

// What this process has cost so far.
struct Usage {
    double cpuMs = 0;
    long wakeups = 0;
    static Usage Now() {
        rusage ru{};
        getrusage(RUSAGE_SELF, &ru);
        const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
        return {ms(ru.ru_utime) + ms(ru.ru_stime), ru.ru_nvcsw + ru.ru_nivcsw};
    }
};

// Runs the message loop until the flag is set (by a job's end, which also quits the loop).
void RunUntil(QEventLoop& loop, const bool& done) {
    if (!done) loop.exec();
}

struct Sums {
    double setup = 0, transfer = 0, wire = 0, radio = 0, bytes = 0, ratio = 0, ratioRadio = 0;
    double cpu = 0, wakeups = 0, kib = 0;
    int runs = 0;
};

void Transfer(benchmark::State& state, bool write, bool highSpeed, int writeDelayMs = 10) {
    static const bool overlay = GTex().SetFile(Q58_BIN_DIR "/PGQ58LM.OVL");
    (void)overlay;
    const int baud = highSpeed ? 38400 : 9600;
    Sums sum;
    for (auto _ : state) {
        Sim sim(
            {"--wire-time", "--channels", "250", "--write-delay", std::to_string(writeDelayMs)});
        setenv("Q58_COM1", sim.link().c_str(), 1);
        indCloneMan man;
        indCloneSeq seq(man);
        man.SetShowMessages(false);
        man.SetSettingsSource([highSpeed] { return indCloneSettings{1, highSpeed, 0}; });
        cmcCloneDrv& drv = man.Driver();
        QEventLoop loop;

        // A write sends the memory as the radio holds it, read first.
        cmcEeprom image;
        if (write) {
            bool read = false;
            int readResult = -1;
            seq.StartRead(indCloneSeq::kImageSize, nullptr, [&](cmcCloneJob& job, bool) {
                if (job.kind == cmcCloneJob::kIdentify && job.result == 0) return;
                readResult = job.result;
                if (job.result == 0) image.Assign(job.image);
                read = true;
                loop.quit();
            });
            RunUntil(loop, read);
            if (readResult != 0) {
                state.SkipWithError("the read before the write failed");
                break;
            }
        }

        bool started = false;
        Clock::time_point begin, start, end;
        int64_t sentAtStart = 0, receivedAtStart = 0;
        Usage usageAtStart;
        int blocksAcknowledged = 0;  // go-aheads after a written block, not the one after E3
        drv.SetTrace([&](bool fromRadio, const uint8_t* bytes, int32_t count) {
            const int s = drv.State();
            if (fromRadio && count == 1 && bytes[0] == cmcCloneDrv::kGoAhead &&
                s == cmcCloneDrv::kAwaitGoAhead)
                ++blocksAcknowledged;
            if (!fromRadio && !started &&
                (s == cmcCloneDrv::kSendE2 || s == cmcCloneDrv::kSendE3)) {
                started = true;
                start = Clock::now();
                sentAtStart = drv.BytesSent();
                receivedAtStart = drv.BytesReceived();
                usageAtStart = Usage::Now();
            }
        });
        bool done = false;
        int result = -1;
        int64_t sent = 0, received = 0, dataBytes = 0;
        Usage usageAtEnd;
        auto finished = [&](cmcCloneJob& job, bool) {
            end = Clock::now();
            usageAtEnd = Usage::Now();
            sent = drv.BytesSent() - sentAtStart;
            received = drv.BytesReceived() - receivedAtStart - sent;  // less the echo
            dataBytes = drv.DataBytes();
            result = job.result;
            done = true;
            loop.quit();
        };
        begin = Clock::now();
        if (write)
            seq.StartWrite(image, false, nullptr, finished);
        else
            seq.StartRead(indCloneSeq::kImageSize, nullptr, [&](cmcCloneJob& job, bool c) {
                if (job.kind == cmcCloneJob::kIdentify && job.result == 0) return;
                finished(job, c);
            });
        RunUntil(loop, done);
        if (result != 0 || !started) {
            state.SkipWithError("the transfer failed");
            break;
        }
        const double setupMs = std::chrono::duration<double, std::milli>(start - begin).count();
        const double transferMs = std::chrono::duration<double, std::milli>(end - start).count();
        const double wireMs = static_cast<double>(sent + received) * 10.0 * 1000.0 / baud;
        const double radioMs = static_cast<double>(blocksAcknowledged) * writeDelayMs;
        state.SetIterationTime(transferMs / 1000.0);
        sum.setup += setupMs;
        sum.transfer += transferMs;
        sum.wire += wireMs;
        sum.radio += radioMs;
        sum.bytes += static_cast<double>(sent + received);
        sum.ratio += transferMs / wireMs;
        sum.ratioRadio += transferMs / (wireMs + radioMs);
        sum.cpu += usageAtEnd.cpuMs - usageAtStart.cpuMs;
        sum.wakeups += static_cast<double>(usageAtEnd.wakeups - usageAtStart.wakeups);
        sum.kib += static_cast<double>(dataBytes) / 1024.0;
        ++sum.runs;
    }
    if (sum.runs == 0) return;
    const double n = sum.runs;
    state.counters["setup_ms"] = sum.setup / n;
    state.counters["transfer_ms"] = sum.transfer / n;
    state.counters["wire_ms"] = sum.wire / n;
    state.counters["wire_bytes"] = sum.bytes / n;
    state.counters["ratio"] = sum.ratio / n;
    state.counters["radio_ms"] = sum.radio / n;
    state.counters["ratio_radio"] = sum.ratioRadio / n;
    state.counters["cpu_ms"] = sum.cpu / n;
    state.counters["wakeups"] = sum.wakeups / n;
    state.counters["cpu_ms_per_KiB"] = sum.cpu / sum.kib;
    state.counters["wakeups_per_KiB"] = sum.wakeups / sum.kib;
}

void BM_Read38400(benchmark::State& s) {
    Transfer(s, false, true);
}
void BM_Read9600(benchmark::State& s) {
    Transfer(s, false, false);
}
void BM_Write38400(benchmark::State& s) {
    Transfer(s, true, true);
}
void BM_Write9600(benchmark::State& s) {
    Transfer(s, true, false);
}
// The same writes with a radio that needs no time to store a block: what is left over the wire
// time is the link's own cost.
void BM_Write38400_NoWriteDelay(benchmark::State& s) {
    Transfer(s, true, true, 0);
}
void BM_Write9600_NoWriteDelay(benchmark::State& s) {
    Transfer(s, true, false, 0);
}

BENCHMARK(BM_Read38400)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read9600)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write38400)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write9600)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write38400_NoWriteDelay)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write9600_NoWriteDelay)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
