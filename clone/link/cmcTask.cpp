#include "clone/link/cmcTask.h"

#include <algorithm>

cmcTask::cmcTask(QObject* parent) : QTimer(parent) {
    setTimerType(Qt::PreciseTimer);
    connect(this, &QTimer::timeout, this, &cmcTask::Dispatch);
}

cmcTask::~cmcTask() = default;

void cmcTask::SetPeriod(int p) {
    m_period = p;
    if (p < 0) {
        stop();
    } else {
        start(std::max(p, 1));
    }
}

void cmcTask::Clear() {
    m_step = nullptr;
    SetPeriod(-1);
}

void cmcTask::DeleteLater() {
    m_deletePending = true;
    SetPeriod(1);
}

void cmcTask::Dispatch() {
    if (m_deletePending) {
        // A step still running in a nested loop finishes the deletion when it returns.
        if (!m_busy) Destroy();
        return;
    }
    if (m_busy || !m_step) return;
    m_busy = true;
    // The step may replace or clear itself; keep the one that runs alive until it returns.
    const Step step = m_step;
    step(*this);
    m_busy = false;
    if (m_deletePending) Destroy();
}

void cmcTask::Destroy() {
    stop();
    deleteLater();
}

void cmcTask::Retire(cmcTask* task) {
    if (task == nullptr) return;
    if (task->Stopped() && !task->Busy()) {
        delete task;
        return;
    }
    task->Clear();
    task->DeleteLater();
}
