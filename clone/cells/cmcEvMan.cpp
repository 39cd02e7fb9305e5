#include "clone/cells/cmcEvMan.h"

#include <cstring>

namespace {

cmcEvMan* g_instance = nullptr;

// Callback addresses below this are taken for mistakes and ignored.
constexpr uintptr_t kLowestCallback = 0x10000;

}  // namespace

cmcEvMan::cmcEvMan() : m_task(new cmcTask) {
    m_task->SetStep([this](cmcTask&) { RunRound(); });
    if (g_instance == nullptr) g_instance = this;
}

cmcEvMan::~cmcEvMan() {
    if (g_instance == this) g_instance = nullptr;
    // Events still queued are dropped. The round timer is stopped first, so that it is deleted
    // now: a running one would wait for a timer event to delete itself, which never comes once
    // the program's event loop has ended.
    if (!m_task->Busy()) m_task->Clear();
}

cmcEvMan* cmcEvMan::Instance() {
    return g_instance;
}

void cmcEvMan::Subscribe(Callback callback, void* userData) {
    if (reinterpret_cast<uintptr_t>(callback) < kLowestCallback) return;
    Unsubscribe(callback, userData);
    m_subscribers.push_front(Subscriber{callback, userData});
}

void cmcEvMan::Unsubscribe(Callback callback, void* userData) {
    for (Subscriber& s : m_subscribers) {
        if (s.callback == callback && s.userData == userData) s.removed = true;
    }
    DropRemoved();
}

cmcEvent cmcEvMan::MakeEvent(uint8_t number, Mode mode, intptr_t param1, intptr_t param2,
                             const void* data, size_t length) {
    cmcEvent e;
    e.number = number;
    e.mode = mode;
    e.param1 = param1;
    e.param2 = param2;
    if (data != nullptr && length > 0) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        e.data.assign(bytes, bytes + length);
    }
    return e;
}

void cmcEvMan::Post(uint8_t number, intptr_t param1, intptr_t param2, const void* data,
                    size_t length) {
    m_queue.push_back(QueuedEvent{MakeEvent(number, kQueued, param1, param2, data, length)});
    if (m_task->Stopped()) m_task->SetPeriod(kRoundPeriod);
}

void cmcEvMan::Send(uint8_t number, intptr_t param1, intptr_t param2, const void* data,
                    size_t length) {
    Deliver(MakeEvent(number, kImmediate, param1, param2, data, length));
}

std::vector<cmcEvAns> cmcEvMan::Ask(uint8_t number, intptr_t param1, intptr_t param2,
                                    const void* data, size_t length) {
    std::vector<cmcEvAns> answers;
    m_questions.push_back(&answers);
    Deliver(MakeEvent(number, kQuestion, param1, param2, data, length));
    m_questions.pop_back();
    return answers;
}

void cmcEvMan::Answer(intptr_t object, intptr_t second) {
    if (m_questions.empty()) return;
    m_questions.back()->push_back(cmcEvAns{object, second, {}});
}

void cmcEvMan::Answer(const void* data, size_t length) {
    if (m_questions.empty()) return;
    cmcEvAns a;
    if (data != nullptr && length > 0) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        a.data.assign(bytes, bytes + length);
    }
    m_questions.back()->push_back(std::move(a));
}

// Calls every live subscriber in ring order. Subscribers added meanwhile stand in front of the
// walk and wait for the next event; removed ones are skipped and dropped once no delivery runs.
void cmcEvMan::Deliver(const cmcEvent& event) {
    ++m_delivering;
    for (Subscriber& s : m_subscribers) {
        if (!s.removed) s.callback(s.userData, event);
    }
    --m_delivering;
    DropRemoved();
}

void cmcEvMan::RunRound() {
    ++m_delivering;
    for (QueuedEvent& q : m_queue) q.fresh = false;
    for (QueuedEvent& q : m_queue) {
        if (q.delivered || q.fresh) continue;
        Deliver(q.event);
        q.delivered = true;
    }
    m_queue.remove_if([](const QueuedEvent& q) { return q.delivered; });
    --m_delivering;
    DropRemoved();
    ++m_rounds;
    if (m_queue.empty()) m_task->SetPeriod(-1);
}

void cmcEvMan::DropRemoved() {
    if (m_delivering > 0) return;
    m_subscribers.remove_if([](const Subscriber& s) { return s.removed; });
}
