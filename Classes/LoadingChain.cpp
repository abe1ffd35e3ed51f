/*
 * Works through a queue of weighted tasks from a scheduler callback, one step per call. Each step
 * starts the front task, retires it and starts the next, or reports its partial weight. An emptied
 * queue makes the chain unschedule and reset itself before it tells the delegate.
 */
#include "LoadingChain.h"

#include "engine/core/Director.h"
#include "engine/core/Scheduler.h"

const char* const LoadingChain::kScheduleKey = "LoadingChain";

LoadingChain::LoadingChain(ILoadProgressDelegate* delegate) : m_delegate(delegate) {}

LoadingChain::~LoadingChain() {
    // The scheduled lambda holds a bare this, so it must not outlive the chain.
    if (engine::Director::ifRunning()) {
        engine::Director::getInstance()->getScheduler()->unschedule(kScheduleKey, this);
    }
}

void LoadingChain::addTask(const std::shared_ptr<ILoadingTask>& task) {
    if (!task)
        return;
    m_totalWeight += task->getWeight();
    m_tasks.push_back(task);
}

void LoadingChain::execute() {
    engine::Director::getInstance()->getScheduler()->schedule(
        [this](float delta) { processNextLoadingTask(delta); }, this, 0.0f, false, kScheduleKey);
}

bool LoadingChain::isScheduled() const {
    return engine::Director::ifRunning() &&
           engine::Director::getInstance()->getScheduler()->isScheduled(
               kScheduleKey, const_cast<LoadingChain*>(this));
}

void LoadingChain::processNextLoadingTask(float /*delta*/) {
    if (m_tasks.empty()) {
        finish();
        return;
    }
    // Hold the front task: the delegate may touch the chain while it is told.
    std::shared_ptr<ILoadingTask> front = m_tasks.front();
    // The first step only starts the front task. A task that completes inside process() is counted
    // one step later, so three such tasks take four steps.
    if (!m_started) {
        m_started = true;
        front->process();
        return;
    }
    if (front->isFinished()) {
        m_completedWeight += front->getWeight();
        // With weights 10 and 30, finishing the first reports 10 * 100 / 40 = 25. A zero total
        // would divide by zero.
        if (m_delegate && m_totalWeight > 0) {
            m_delegate->updateProgress(
                static_cast<float>(m_completedWeight * 100.0 / m_totalWeight));
        }
        m_tasks.pop_front();
        if (!m_tasks.empty()) {
            m_tasks.front()->process();
        } else {
            finish();
        }
        return;
    }
    if (m_delegate && m_totalWeight > 0) {
        m_delegate->updateProgress(static_cast<float>(
            (m_completedWeight + front->getCurrentWeight()) * 100.0 / m_totalWeight));
    }
}

void LoadingChain::finish() {
    engine::Director::getInstance()->getScheduler()->unschedule(kScheduleKey, this);
    m_tasks.clear();
    m_started = false;
    m_totalWeight = 0;
    m_completedWeight = 0;
    // Told last, so tasks the delegate adds for a new run are not wiped by the reset.
    if (m_delegate)
        m_delegate->allTaskComplete();
}
