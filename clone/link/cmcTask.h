#pragma once
// A timer-driven step function on the message loop: the program's only way of doing work later
// or repeatedly. The step decides the future itself by setting the period of its own task.
//
// A task that is running (or whose step is running) is never deleted directly: it is cleared
// and marked to delete itself at its next timer event. cmcTaskPtr applies that rule when its
// owner lets go of the task.
#include <QTimer>
#include <functional>
#include <memory>

class cmcTask : public QTimer {
    Q_OBJECT
  public:
    using Step = std::function<void(cmcTask& task)>;

    explicit cmcTask(QObject* parent = nullptr);
    ~cmcTask() override;

    void SetStep(Step step) { m_step = std::move(step); }
    // p < 0 stops the timer; p >= 0 runs it with an interval of max(p, 1) milliseconds.
    void SetPeriod(int p);
    int Period() const { return m_period; }
    // Removes the step function and stops the timer.
    void Clear();
    // Marks the task to destroy itself at its next timer event (not before a running step ends).
    void DeleteLater();
    // Runs the step now, out of turn, as a timer event would (not inside a running step).
    void StepNow() { Dispatch(); }
    bool Stopped() const { return !isActive(); }
    bool Busy() const { return m_busy; }
    bool DeletePending() const { return m_deletePending; }
    bool HasStep() const { return static_cast<bool>(m_step); }

    // Lets go of a task: a running or busy one is cleared and deletes itself later, a stopped one
    // is destroyed at once.
    static void Retire(cmcTask* task);

  private:
    void Dispatch();
    void Destroy();

    Step m_step;
    int m_period = -1;
    bool m_busy = false;
    bool m_deletePending = false;
};

struct cmcTaskRetire {
    void operator()(cmcTask* task) const { cmcTask::Retire(task); }
};
using cmcTaskPtr = std::unique_ptr<cmcTask, cmcTaskRetire>;
