// The event manager and timer tasks at rest and at work: how often an idle program wakes up,
// how long a posted event waits for its round, and what an immediate event costs.
#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include "clone/cells/cmcEvMan.h"
#include "clone/link/cmcTask.h"

namespace {

// Runs the message loop for ms milliseconds and counts how often the event dispatcher woke up.
int WakeupsWhileRunning(int ms) {
    int wakeups = 0;
    auto* dispatcher = QAbstractEventDispatcher::instance();
    const auto c =
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [&] { ++wakeups; });
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(c);
    return wakeups;
}

// An event manager with subscribers and a stopped task: nothing should wake the process.
void BM_IdleWakeups(benchmark::State& state) {
    cmcEvMan man;
    int handled = 0;
    man.Subscribe([](void* user, const cmcEvent&) { ++*static_cast<int*>(user); }, &handled);
    cmcTaskPtr task(new cmcTask);
    task->SetStep([](cmcTask&) {});
    task->SetPeriod(-1);
    int wakeups = 0;
    for (auto _ : state) wakeups = WakeupsWhileRunning(500);
    // The loop's own quit timer accounts for one wake-up.
    state.counters["wakeups_per_500ms"] = wakeups;
}
BENCHMARK(BM_IdleWakeups)->Iterations(1)->Unit(benchmark::kMillisecond);

// From post to delivery: the round comes one period after the post.
void BM_PostToDelivery(benchmark::State& state) {
    cmcEvMan man;
    bool delivered = false;
    man.Subscribe([](void* user, const cmcEvent&) { *static_cast<bool*>(user) = true; },
                  &delivered);
    for (auto _ : state) {
        delivered = false;
        man.Post(13);
        while (!delivered) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    state.counters["timer_left_running"] = man.RoundScheduled() ? 1 : 0;
}
BENCHMARK(BM_PostToDelivery)->Iterations(50)->Unit(benchmark::kMillisecond);

// An immediate event to ten subscribers.
void BM_SendToTenSubscribers(benchmark::State& state) {
    cmcEvMan man;
    int handled[10] = {};
    for (int& h : handled) {
        man.Subscribe([](void* user, const cmcEvent&) { ++*static_cast<int*>(user); }, &h);
    }
    const char text[] = "status text";
    for (auto _ : state) man.Send(4, 1, 2, text, sizeof text);
    benchmark::DoNotOptimize(handled[0]);
}
BENCHMARK(BM_SendToTenSubscribers);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
