/*
 * Holds callbacks and tasks on a clock of its own that moves only when tick() is called. push()
 * stamps each entry with a due time, the current frame and a sequence number; tick() takes out the
 * due ones and runs them in order. Attaching to the scheduler makes tick() run by itself, and the
 * destructor detaches again.
 */
#include "platform/desktop/CallbackQueue.h"

#include <algorithm>

#include "Common/NativeBridge.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/core/Scheduler.h"

namespace {
const char* const kTickKey = "DesktopPlatform.callbacks";
}

CallbackQueue::CallbackQueue(Deliver deliver) : m_deliver(std::move(deliver)) {
    if (!m_deliver) {
        m_deliver = [](const std::string& name, const engine::ValueMap& reply) {
            NativeBridge::deliverCallback(name, reply);
        };
    }
}

CallbackQueue::~CallbackQueue() {
    detachFromScheduler();
}

void CallbackQueue::attachToScheduler() {
    if (m_attached)
        return;
    // The lambda captures this queue, so it must be unscheduled before the queue goes; the same
    // key and target identify it there.
    engine::Director::getInstance()->getScheduler()->schedule([this](float dt) { tick(dt); }, this,
                                                              0.0f, false, kTickKey);
    m_attached = true;
}

void CallbackQueue::detachFromScheduler() {
    if (!m_attached)
        return;
    if (engine::Director::ifRunning())
        engine::Director::getInstance()->getScheduler()->unschedule(kTickKey, this);
    m_attached = false;
}

uint64_t CallbackQueue::currentFrame() {
    return engine::Director::ifRunning() ? engine::Director::getInstance()->getTotalFrames() : 0;
}

void CallbackQueue::push(std::function<void()> run, double delaySeconds) {
    m_entries.push_back(
        {m_now + std::max(0.0, delaySeconds), currentFrame(), m_sequence++, std::move(run)});
}

void CallbackQueue::post(const std::string& name, engine::ValueMap reply, double delaySeconds) {
    push(
        [this, name, reply = std::move(reply)] {
            engine::log(engine::LogLevel::Debug, "bridge: deliver %s", name.c_str());
            m_deliver(name, reply);
        },
        delaySeconds);
}

void CallbackQueue::postTask(std::function<void()> task, double delaySeconds) {
    push(std::move(task), delaySeconds);
}

void CallbackQueue::tick(float delta) {
    m_now += std::max(0.0f, delta);
    const uint64_t frame = currentFrame();
    // Take the due entries out first: what they run may post more.
    std::vector<Entry> due;
    // An entry posted in frame 10 with no delay runs in frame 11 at the earliest. The small
    // tolerance absorbs rounding in the summed deltas.
    auto isDue = [&](const Entry& e) { return e.due <= m_now + 1e-9 && e.frame < frame; };
    for (const Entry& entry : m_entries) {
        if (isDue(entry))
            due.push_back(entry);
    }
    if (due.empty())
        return;
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(), isDue), m_entries.end());
    // Earlier due times go first; the sequence number settles ties, since std::sort doesn't keep
    // the order of equal entries.
    std::sort(due.begin(), due.end(), [](const Entry& a, const Entry& b) {
        return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
    });
    for (Entry& entry : due)
        entry.run();
}
