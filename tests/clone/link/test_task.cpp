/*
 * Checks a task that is itself a Qt timer, shown by connecting to its QTimer::timeout, and that
 * calls a step callback on each timer event. The period sets the timer: zero runs it at a 1 ms
 * interval, and a negative period stops it. A step may stop its own task, and a cleared step
 * leaves the timer running idle. A step is not re-entered from a nested message loop. Retire
 * destroys a stopped task at once, but only disarms a running one and deletes it after its next
 * timer event. A task retired inside its own step lives until that step returns.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <chrono>

#include "TestSupport.h"
#include "clone/link/cmcTask.h"

using namespace std::chrono_literals;

namespace {

void Pump() {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Deferred deletions are not delivered by processEvents alone outside a running event loop, so
    // they are sent here; otherwise the QPointer checks would never see a retired task disappear.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool WaitFor(const std::function<bool()>& cond) {
    return testsupport::waitUntil(cond, 5s, &Pump);
}

}  // namespace

TEST(Task, PeriodControlsTheTimer) {
    struct Case {
        int period;
        bool stopped;
        int interval;
    };
    const Case cases[] = {
        {0, false, 1}, {1, false, 1}, {10, false, 10}, {-1, true, -1}, {-7, true, -1}};
    for (const Case& c : cases) {
        cmcTaskPtr task(new cmcTask);
        EXPECT_TRUE(task->Stopped());  // a new task does not run
        task->SetPeriod(c.period);
        EXPECT_EQ(task->Stopped(), c.stopped) << c.period;
        EXPECT_EQ(task->Period(), c.period);
        if (c.interval > 0) {
            EXPECT_EQ(task->interval(), c.interval) << c.period;
        }
    }
}

TEST(Task, StepRunsUntilItStopsItself) {
    cmcTaskPtr task(new cmcTask);
    int steps = 0;
    task->SetStep([&steps](cmcTask& t) {
        // The third step sets a negative period, so the timer stops and exactly three steps run.
        if (++steps == 3) t.SetPeriod(-1);
    });
    task->SetPeriod(0);
    ASSERT_TRUE(WaitFor([&] { return task->Stopped(); }));
    EXPECT_EQ(steps, 3);
}

TEST(Task, ClearedStepKeepsTheTimerButDoesNothing) {
    cmcTaskPtr task(new cmcTask);
    int steps = 0;
    task->SetStep([&steps](cmcTask&) { ++steps; });
    task->SetPeriod(1);
    ASSERT_TRUE(WaitFor([&] { return steps > 0; }));
    task->SetStep(nullptr);
    const int before = steps;
    int ticks = 0;
    QObject counter;  // the connection ends with this scope
    QObject::connect(task.get(), &QTimer::timeout, &counter, [&ticks] { ++ticks; });
    ASSERT_TRUE(WaitFor([&] { return ticks >= 3; }));
    // Three timeouts arrive while no step is set, and the step count stays where it was.
    EXPECT_FALSE(task->Stopped());
    EXPECT_EQ(steps, before);
}

TEST(Task, BusyStepIsNotReentered) {
    cmcTaskPtr task(new cmcTask);
    int depth = 0;
    int maxDepth = 0;
    int steps = 0;
    task->SetStep([&](cmcTask& t) {
        ++steps;
        maxDepth = std::max(maxDepth, ++depth);
        // The step re-arms its task, then runs a nested message loop (as a modal box would)
        // long enough for the timer to fire again.
        t.SetPeriod(1);
        int ticks = 0;
        const auto c = QObject::connect(&t, &QTimer::timeout, [&ticks] { ++ticks; });
        EXPECT_TRUE(testsupport::waitUntil(
            [&] { return ticks >= 3; }, 5s,
            [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); }));
        QObject::disconnect(c);
        --depth;
        // Stopping at the end of the single step is what lets the outer wait end on Stopped().
        t.SetPeriod(-1);
    });
    task->SetPeriod(1);
    ASSERT_TRUE(WaitFor([&] { return task->Stopped() && steps > 0; }));
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(maxDepth, 1);
}

TEST(Task, RetireFollowsTheRunningState) {
    // Stopped: destroyed at once.
    QPointer<cmcTask> stopped = new cmcTask;
    cmcTask::Retire(stopped);
    // The task is null right after Retire, with no event processing in between.
    EXPECT_TRUE(stopped.isNull());

    // Running: cleared, then gone after its next timer event.
    int steps = 0;
    QPointer<cmcTask> running = new cmcTask;
    running->SetStep([&steps](cmcTask&) { ++steps; });
    running->SetPeriod(50);
    cmcTask::Retire(running);
    ASSERT_FALSE(running.isNull());
    EXPECT_TRUE(running->DeletePending());
    EXPECT_FALSE(running->HasStep());
    ASSERT_TRUE(WaitFor([&] { return running.isNull(); }));
    // The step was cleared before the 50 ms timer first fired, so it never ran.
    EXPECT_EQ(steps, 0);
}

TEST(Task, RetiredDuringItsOwnNestedLoopOutlivesTheStep) {
    QPointer<cmcTask> task = new cmcTask;
    bool aliveAfterLoop = false;
    task->SetStep([&](cmcTask& t) {
        cmcTask::Retire(&t);  // the owner lets go while the step is still running
        int ticks = 0;
        const auto c = QObject::connect(&t, &QTimer::timeout, [&ticks] { ++ticks; });
        EXPECT_TRUE(testsupport::waitUntil([&] { return ticks >= 3; }, 5s, &Pump));
        QObject::disconnect(c);
        // The task is still alive after the nested loop, although it was retired before the loop;
        // the outer wait sees it deleted only after the step has returned.
        aliveAfterLoop = !task.isNull();
    });
    task->SetPeriod(1);
    ASSERT_TRUE(WaitFor([&] { return task.isNull(); }));
    EXPECT_TRUE(aliveAfterLoop);
}
