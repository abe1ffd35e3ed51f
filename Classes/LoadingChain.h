// LoadingChain: runs weighted loading tasks in order, one step per frame, reporting the
// percentage after each finished task and telling its delegate when the last one is done.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "ILoadProgressDelegate.h"
#include "ILoadingTask.h"
#include "engine/base/Ref.h"

class LoadingChain : public engine::Ref {
  public:
    explicit LoadingChain(ILoadProgressDelegate* delegate);
    ~LoadingChain() override;

    void addTask(const std::shared_ptr<ILoadingTask>& task);
    // Schedules processNextLoadingTask every frame, not paused.
    void execute();
    // One step; the delta is ignored.
    void processNextLoadingTask(float delta);

    std::size_t getPendingTaskCount() const { return m_tasks.size(); }
    int32_t getTotalWeight() const { return m_totalWeight; }
    int32_t getCompletedWeight() const { return m_completedWeight; }
    bool isStarted() const { return m_started; }
    bool isScheduled() const;

    static const char* const kScheduleKey;

  private:
    void finish();

    std::deque<std::shared_ptr<ILoadingTask>> m_tasks;
    ILoadProgressDelegate* m_delegate;
    int32_t m_totalWeight = 0;
    int32_t m_completedWeight = 0;
    bool m_started = false;
};
