// ILoadingTask: one weighted piece of start-up work that the loading chain runs.
#pragma once

#include <cstdint>

class ILoadingTask {
  public:
    explicit ILoadingTask(int32_t weight) : m_weight(weight) {}
    virtual ~ILoadingTask() = default;

    // The weight counted for a task that is still running; the full weight by default.
    virtual int32_t getCurrentWeight() { return m_weight; }
    // Starts (and, for every task of the start-up chain, completes) the work. Must not block.
    virtual void process() = 0;

    int32_t getWeight() const { return m_weight; }
    bool isFinished() const { return m_finished; }

  protected:
    // A task that completes later clears this in process() and sets it when done.
    void setFinished(bool finished) { m_finished = finished; }

  private:
    const int32_t m_weight;
    bool m_finished = true;
};
