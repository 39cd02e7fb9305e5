/*
 * Tests the event manager as its subscribers see it. Posted events wait in a queue and are
 * delivered in rounds driven by a timer, while sent events reach subscribers at once. Subscribers
 * form a ring, newest first, that may change while an event is being delivered, and questions
 * collect the answers given during their delivery. Each Listener logs its deliveries as
 * "name:number@round", and each test compares that log with the expected order.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "clone/cells/cmcEvMan.h"

using namespace std::chrono_literals;

namespace {

// A subscriber that logs what it gets and can act on an event through a hook.
struct Listener {
    std::string name;
    cmcEvMan* man = nullptr;
    std::vector<std::string>* log = nullptr;
    std::function<void(Listener&, const cmcEvent&)> onEvent;

    // The user pointer is the Listener itself. The round count is read at delivery time, so an
    // event delivered in the first round logs as, for example, "a:13@0". The hook runs after the
    // log entry is written, so anything the hook triggers is logged later.
    static void Callback(void* user, const cmcEvent& e) {
        auto& self = *static_cast<Listener*>(user);
        self.log->push_back(self.name + ":" + std::to_string(e.number) + "@" +
                            std::to_string(self.man->Rounds()));
        if (self.onEvent) self.onEvent(self, e);
    }
    // The Listener's address is the subscription's data, so a Listener must keep its address while
    // subscribed. That is why Make returns it first and Subscribe is only called on the final
    // variable.
    void Subscribe() { man->Subscribe(&Listener::Callback, this); }
    void Unsubscribe() { man->Unsubscribe(&Listener::Callback, this); }
};

class EvMan : public ::testing::Test {
  protected:
    cmcEvMan man;
    std::vector<std::string> log;

    Listener Make(const std::string& name) { return Listener{name, &man, &log, {}}; }
    // Polls for up to five seconds, processing Qt events in 5 ms slices so the round timer can
    // fire. Returns false if the queue never empties.
    bool WaitForEmptyQueue() {
        return testsupport::waitUntil(
            [this] { return man.QueuedEvents() == 0; }, 5s,
            [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); });
    }
};

}  // namespace

TEST_F(EvMan, IsTheProgramsInstanceWhileItLives) {
    EXPECT_EQ(cmcEvMan::Instance(), &man);
}

TEST_F(EvMan, PostedEventsWaitForARoundAndTheTimerRunsOnlyWhileTheyWait) {
    Listener a = Make("a");
    a.Subscribe();
    // With no queued events there is no round to wake up for.
    EXPECT_FALSE(man.RoundScheduled());  // idle: nothing to wake up for
    const std::string text = "hello";
    man.Post(13, 1, 2, text.data(), text.size());
    man.Post(16, 7);
    EXPECT_TRUE(log.empty());  // not delivered synchronously
    EXPECT_TRUE(man.RoundScheduled());
    ASSERT_TRUE(WaitForEmptyQueue());
    // Both events were queued before the first round, so both are delivered in round 0, in posting
    // order.
    EXPECT_EQ(log, (std::vector<std::string>{"a:13@0", "a:16@0"}));
    EXPECT_FALSE(man.RoundScheduled());
}

TEST_F(EvMan, EventCarriesItsParametersAndACopyOfTheData) {
    cmcEvent seen;
    Listener a = Make("a");
    a.onEvent = [&seen](Listener&, const cmcEvent& e) { seen = e; };
    a.Subscribe();
    std::string text = "status";
    // Both parameters have the high bit of a 32-bit value set; the checks below show they arrive
    // unchanged.
    man.Send(4, static_cast<intptr_t>(0x80000008u), static_cast<intptr_t>(0x8000000Fu), text.data(),
             text.size());
    EXPECT_EQ(seen.number, 4);
    EXPECT_EQ(seen.mode, cmcEvMan::kImmediate);
    EXPECT_EQ(seen.param1, static_cast<intptr_t>(0x80000008u));
    EXPECT_EQ(seen.param2, static_cast<intptr_t>(0x8000000Fu));
    EXPECT_EQ(seen.Text(), "status");

    text = "posted";
    man.Post(11, reinterpret_cast<intptr_t>(&man), 5, text.data(), text.size());
    // The event kept its own copy of the data, so this change does not reach it, and the check
    // below sees "posted".
    text = "changed after posting";
    ASSERT_TRUE(WaitForEmptyQueue());
    EXPECT_EQ(seen.mode, cmcEvMan::kQueued);
    EXPECT_EQ(seen.param1, reinterpret_cast<intptr_t>(&man));  // a pointer fits a parameter
    EXPECT_EQ(seen.Text(), "posted");
}

TEST_F(EvMan, SubscriptionsNewestFirstOncePerCallbackAndData) {
    Listener a = Make("a");
    Listener b = Make("b");
    a.Subscribe();
    b.Subscribe();
    a.Subscribe();  // again: moves to the front, still once
    // A null callback adds no delivery: the log below shows only a and b.
    man.Subscribe(nullptr, &a);
    man.Subscribe(reinterpret_cast<cmcEvMan::Callback>(uintptr_t{0x1234}), &a);  // ignored
    man.Send(2);
    EXPECT_EQ(log, (std::vector<std::string>{"a:2@0", "b:2@0"}));
    log.clear();
    b.Unsubscribe();
    man.Send(2);
    EXPECT_EQ(log, (std::vector<std::string>{"a:2@0"}));
}

TEST_F(EvMan, UnsubscribedDuringARoundGetsNothingMore) {
    Listener a = Make("a");
    Listener b = Make("b");
    Listener c = Make("c");
    c.Subscribe();
    b.Subscribe();
    a.Subscribe();                                                            // ring order: a, b, c
    b.onEvent = [](Listener& self, const cmcEvent&) { self.Unsubscribe(); };  // itself
    a.onEvent = [&c](Listener&, const cmcEvent& e) {
        if (e.number == 2) c.Unsubscribe();  // another one, before its turn
    };
    man.Post(1);
    man.Post(2);
    man.Post(3);
    ASSERT_TRUE(WaitForEmptyQueue());
    // All three get event 1, and b removes itself while handling it. On event 2, a removes c
    // before c's turn, so events 2 and 3 reach only a.
    EXPECT_EQ(log, (std::vector<std::string>{"a:1@0", "b:1@0", "c:1@0", "a:2@0", "a:3@0"}));
}

TEST_F(EvMan, EventsPostedDuringARoundWaitForTheNext) {
    Listener a = Make("a");
    a.onEvent = [](Listener& self, const cmcEvent& e) {
        if (e.number == 1) self.man->Post(9);
    };
    a.Subscribe();
    man.Post(1);
    man.Post(2);
    ASSERT_TRUE(WaitForEmptyQueue());
    // Event 9 is posted during round 0, so it is not delivered until round 1, after event 2.
    EXPECT_EQ(log, (std::vector<std::string>{"a:1@0", "a:2@0", "a:9@1"}));
}

TEST_F(EvMan, SubscriberAddedDuringADeliveryStartsWithTheNextEvent) {
    Listener a = Make("a");
    Listener late = Make("late");
    a.onEvent = [&late](Listener&, const cmcEvent& e) {
        if (e.number == 1) late.Subscribe();
    };
    a.Subscribe();
    man.Post(1);
    man.Post(2);
    ASSERT_TRUE(WaitForEmptyQueue());
    // late joins while event 1 is delivered, so it misses event 1. Being the newest subscriber, it
    // then gets event 2 before a.
    EXPECT_EQ(log, (std::vector<std::string>{"a:1@0", "late:2@0", "a:2@0"}));
}

TEST_F(EvMan, QuestionsCollectAnswersInRingOrder) {
    EXPECT_TRUE(man.Ask(31).empty());  // nobody subscribed
    Listener silent = Make("silent");
    silent.Subscribe();
    EXPECT_TRUE(man.Ask(31).empty());  // nobody answered

    Listener list = Make("list");
    list.onEvent = [](Listener& self, const cmcEvent& e) {
        if (e.number == 31) self.man->Answer(4, 5);
        if (e.number == 33) {
            // A nested question while answering: its answers stay its own.
            EXPECT_EQ(self.man->Ask(31).size(), 2u);
            self.man->Answer("cur", 3);
        }
    };
    list.Subscribe();
    Listener second = Make("second");
    second.onEvent = [](Listener& self, const cmcEvent& e) {
        if (e.mode == cmcEvMan::kQuestion && e.number == 31) self.man->Answer(8);
    };
    second.Subscribe();

    // second subscribed last, so it answers first with 8; list follows with the object 4 and
    // second value 5.
    const std::vector<cmcEvAns> answers = man.Ask(31);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].object, 8);  // newest subscriber first
    EXPECT_EQ(answers[1].object, 4);
    EXPECT_EQ(answers[1].second, 5);

    // The nested Ask(31) inside list's handler gets its own two answers. This outer question keeps
    // only "cur", because second does not answer 33.
    const std::vector<cmcEvAns> current = man.Ask(33);
    ASSERT_EQ(current.size(), 1u);
    EXPECT_EQ(std::string(current[0].data.begin(), current[0].data.end()), "cur");

    man.Answer(1);  // outside a question: nothing happens
    // The stray answer does not show up in the next question.
    EXPECT_TRUE(man.Ask(40).empty());
}

TEST(EvManLifetime, DestroyedWithQueuedEventsDeliversNothingMoreAndFreesItsTimer) {
    std::vector<std::string> log;
    QPointer<cmcTask> round;
    {
        cmcEvMan man;
        // A QPointer becomes null once the round task is deleted, which lets the check below see
        // the timer's fate after the manager is gone.
        round = man.RoundTask();
        Listener a{"a", &man, &log, {}};
        a.Subscribe();
        const std::string text(100, 'x');
        // An event with 100 bytes of data is still queued when the manager is destroyed.
        man.Post(13, 0, 0, text.data(), text.size());
        EXPECT_TRUE(man.RoundScheduled());
    }
    EXPECT_EQ(cmcEvMan::Instance(), nullptr);
    // The round timer went with the manager, without help from an event loop (at the end of the
    // program none runs any more, and a timer waiting to delete itself would leak).
    EXPECT_TRUE(round.isNull());
    // Any Qt events left over would run here, but the log stays empty.
    QCoreApplication::processEvents();
    EXPECT_TRUE(log.empty());
}
