#pragma once
// The event manager: the process-wide message bus between the cell model and the windows. The
// cell handler never calls a window; it posts numbered events or asks numbered questions here,
// and whoever subscribed handles or answers them.
//
// Posted events wait in a queue for the next delivery round, which a timer task runs every
// 10 ms while events wait; with an empty queue the timer is stopped. Sent events and questions
// are delivered at once. Subscribers are called newest first; a removed subscriber gets nothing
// more, also within the round or delivery in which it was removed.
#include <cstddef>
#include <cstdint>
#include <list>
#include <string_view>
#include <vector>

#include "clone/link/cmcTask.h"

// One event as a subscriber sees it. The parameters are wide enough for a pointer.
struct cmcEvent {
    uint8_t number = 0;
    uint8_t mode = 0;  // cmcEvMan::Mode
    intptr_t param1 = 0;
    intptr_t param2 = 0;
    std::vector<uint8_t> data;  // the manager's own copy of the caller's block

    std::string_view Text() const {
        return {reinterpret_cast<const char*>(data.data()), data.size()};
    }
};

// One answer to a question.
struct cmcEvAns {
    intptr_t object = 0;
    intptr_t second = 0;
    std::vector<uint8_t> data;
};

class cmcEvMan {
  public:
    enum Mode : uint8_t { kQueued = 0, kImmediate = 1, kQuestion = 2 };
    using Callback = void (*)(void* userData, const cmcEvent& event);
    static constexpr int kRoundPeriod = 10;

    cmcEvMan();
    ~cmcEvMan();
    cmcEvMan(const cmcEvMan&) = delete;
    cmcEvMan& operator=(const cmcEvMan&) = delete;

    // A callback address below 0x10000 is ignored. An identical subscription (same callback and
    // user data) is removed first, so each event reaches a callback and user data once.
    void Subscribe(Callback callback, void* userData);
    void Unsubscribe(Callback callback, void* userData);

    // Queued for the next delivery round.
    void Post(uint8_t number, intptr_t param1 = 0, intptr_t param2 = 0, const void* data = nullptr,
              size_t length = 0);
    // Delivered at once to every subscriber.
    void Send(uint8_t number, intptr_t param1 = 0, intptr_t param2 = 0, const void* data = nullptr,
              size_t length = 0);
    // Delivered at once as a question; the answers in the order given (empty: nobody answered).
    std::vector<cmcEvAns> Ask(uint8_t number, intptr_t param1 = 0, intptr_t param2 = 0,
                              const void* data = nullptr, size_t length = 0);
    // Called by a subscriber while it handles a question: adds one answer. Ignored otherwise.
    void Answer(intptr_t object, intptr_t second = 0);
    void Answer(const void* data, size_t length);

    size_t QueuedEvents() const { return m_queue.size(); }
    // Whether the delivery round's timer runs (it does only while events wait).
    bool RoundScheduled() const { return !m_task->Stopped(); }
    // Completed delivery rounds.
    uint64_t Rounds() const { return m_rounds; }
    // The delivery round's timer task (for watching its lifetime).
    cmcTask* RoundTask() const { return m_task.get(); }

    // The manager the program created (nullptr before it exists and after it is gone).
    static cmcEvMan* Instance();

  private:
    struct Subscriber {
        Callback callback;
        void* userData;
        bool removed = false;
    };
    struct QueuedEvent {
        cmcEvent event;
        bool delivered = false;
        bool fresh = true;  // posted after the current round began
    };

    static cmcEvent MakeEvent(uint8_t number, Mode mode, intptr_t param1, intptr_t param2,
                              const void* data, size_t length);
    void Deliver(const cmcEvent& event);
    void RunRound();
    void DropRemoved();

    std::list<Subscriber> m_subscribers;  // newest first
    std::list<QueuedEvent> m_queue;
    std::vector<std::vector<cmcEvAns>*> m_questions;  // innermost question last
    int m_delivering = 0;                             // nesting depth of deliveries
    uint64_t m_rounds = 0;
    cmcTaskPtr m_task;
};
