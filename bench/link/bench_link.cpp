// Clone transfers against the radio simulator with its wire time on: a full read and a full
// write of a radio with 250 channels, at 38400 and at 9600 baud. Each run reports the time of
// the transfer (from the E2 or E3 frame to the end of the job, so without the fixed cost of the
// link script and the identification) against the wire time of the bytes that crossed the
// cable in that time (ten bit times each; the echo shares the wire with what was sent).
//
// A write shows two figures. The simulator answers each written block with its go-ahead only
// after its memory-write delay (10 ms by default): the radio's own time, which no program can
// avoid. "ratio" is the transfer against the wire time alone; "radio_ms" is the memory-write
// time of the blocks the radio acknowledged, and "ratio_own" the transfer against wire time
// plus that, i.e. the program's own overhead. The NoWriteDelay runs set the delay to 0, so
// there both ratios measure the program against the bare wire.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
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

// The simulator as a child process, with its link in a private folder.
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
        posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ);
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

struct Measure {
    bool started = false;
    Clock::time_point start;
    int64_t sentAtStart = 0;
    int64_t receivedAtStart = 0;
};

void Transfer(benchmark::State& state, bool write, bool highSpeed, int writeDelayMs = 10) {
    static const bool overlay = GTex().SetFile(Q58_BIN_DIR "/PGQ58LM.OVL");
    (void)overlay;
    const int baud = highSpeed ? 38400 : 9600;
    double ratioSum = 0, ownSum = 0, transferSum = 0, wireSum = 0, radioSum = 0, bytesSum = 0;
    int runs = 0;
    for (auto _ : state) {
        Sim sim(
            {"--wire-time", "--channels", "250", "--write-delay", std::to_string(writeDelayMs)});
        setenv("Q58_COM1", sim.link().c_str(), 1);
        indCloneMan man;
        indCloneSeq seq(man);
        man.SetShowMessages(false);
        man.SetSettingsSource([highSpeed] { return indCloneSettings{1, highSpeed, 0}; });
        Measure m;
        cmcCloneDrv& drv = man.Driver();
        int blocksAcknowledged = 0;  // go-aheads after a written block, not the one after E3
        drv.SetTrace([&](bool fromRadio, const uint8_t* bytes, int32_t count) {
            const int s = drv.State();
            if (fromRadio && count == 1 && bytes[0] == cmcCloneDrv::kGoAhead &&
                s == cmcCloneDrv::kAwaitGoAhead)
                ++blocksAcknowledged;
            if (!fromRadio && !m.started &&
                (s == cmcCloneDrv::kSendE2 || s == cmcCloneDrv::kSendE3)) {
                m.started = true;
                m.start = Clock::now();
                m.sentAtStart = drv.BytesSent();
                m.receivedAtStart = drv.BytesReceived();
            }
        });
        int result = -1;
        Clock::time_point end;
        int64_t sent = 0, received = 0;
        auto done = [&](cmcCloneJob& job, bool) {
            if (job.kind == cmcCloneJob::kIdentify && job.result == 0) return;
            end = Clock::now();
            sent = drv.BytesSent() - m.sentAtStart;
            received = drv.BytesReceived() - m.receivedAtStart - sent;  // less the echo
            result = job.result;
        };
        // A write sends the memory as the radio holds it, read first.
        cmcEeprom image;
        if (write) {
            int readResult = -1;
            seq.StartRead(indCloneSeq::kImageSize, nullptr, [&](cmcCloneJob& job, bool) {
                readResult = job.result;
                if (job.result == 0) image.Assign(job.image);
            });
            while (readResult < 0)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            if (readResult != 0) {
                state.SkipWithError("the read before the write failed");
                break;
            }
            m = Measure{};
            blocksAcknowledged = 0;
            seq.StartWrite(image, false, nullptr, done);
        } else {
            seq.StartRead(indCloneSeq::kImageSize, nullptr, done);
        }
        while (result < 0 || man.Busy())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        if (result != 0 || !m.started) {
            state.SkipWithError("the transfer failed");
            break;
        }
        const double transferMs = std::chrono::duration<double, std::milli>(end - m.start).count();
        const double wireMs = static_cast<double>(sent + received) * 10.0 * 1000.0 / baud;
        const double radioMs = static_cast<double>(blocksAcknowledged) * writeDelayMs;
        state.SetIterationTime(transferMs / 1000.0);
        ratioSum += transferMs / wireMs;
        ownSum += transferMs / (wireMs + radioMs);
        transferSum += transferMs;
        wireSum += wireMs;
        radioSum += radioMs;
        bytesSum += static_cast<double>(sent + received);
        ++runs;
    }
    if (runs > 0) {
        state.counters["transfer_ms"] = transferSum / runs;
        state.counters["wire_ms"] = wireSum / runs;
        state.counters["wire_bytes"] = bytesSum / runs;
        state.counters["ratio"] = ratioSum / runs;
        if (write) {
            state.counters["radio_ms"] = radioSum / runs;
            state.counters["ratio_own"] = ownSum / runs;
        }
    }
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
