/*
 * Runs one tick at a time: adds the frame time to the clock, drains the main-thread queue, then
 * walks the per-frame updates and after them the timers. An entry is shared by two holders: the
 * record of its target, used for lookup and pausing, and an ordered list that the tick walks.
 * Removal during a tick only sets a flag, and the lists are cleaned when the outermost tick ends;
 * outside a tick they are cleaned at once. The lists have no lock, so calls that touch them belong
 * on one thread.
 */
#include "engine/core/Scheduler.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>
#include <utility>

#include "engine/core/Engine.h"

namespace engine {

namespace {

// Elapsed time is summed in double from float frame intervals; a timer whose interval the sum
// misses by rounding alone (well under a microsecond) still fires on the frame it was meant to.
constexpr double kTimeTolerance = 1e-6;

struct Timer {
    void* target = nullptr;
    std::string key;
    // Shared so a callback that reschedules its own key does not destroy itself while running.
    std::shared_ptr<SchedulerFunc> callback;
    double interval = 0;
    double delay = 0;
    bool waitingForDelay = false;
    bool forever = false;
    unsigned repeat = 0;  // runs after the first
    unsigned runs = 0;
    double elapsed = 0;
    // Set when the timer leaves its target's record; a walk in progress skips it, and compact()
    // takes it off the list later.
    bool removed = false;
};

struct UpdateEntry {
    void* target = nullptr;
    std::shared_ptr<SchedulerFunc> callback;
    int priority = 0;
    // Rising number that breaks ties, so updates of equal priority run in the order they were
    // scheduled.
    uint64_t order = 0;
    bool removed = false;
};

struct TargetRecord {
    bool paused = false;
    std::map<std::string, std::shared_ptr<Timer>> timers;
    std::shared_ptr<UpdateEntry> update;
};

}  // namespace

struct Scheduler::Impl {
    double elapsed = 0;
    std::unordered_map<void*, TargetRecord> targets;
    // Timers in the order they were first scheduled, so runs within a frame are repeatable.
    std::vector<std::shared_ptr<Timer>> timers;
    std::vector<std::shared_ptr<UpdateEntry>> updates;  // sorted by (priority, order)
    // Updates scheduled during a tick: inserting into `updates` would shift the walk.
    std::vector<std::shared_ptr<UpdateEntry>> pendingUpdates;
    uint64_t nextUpdateOrder = 0;
    bool updating = false;

    // `paused` counts only when the record is created. A target that already has something
    // scheduled keeps its present state, whatever the new call passes.
    TargetRecord& recordFor(void* target, bool paused) {
        auto [it, inserted] = targets.try_emplace(target);
        if (inserted)
            it->second.paused = paused;
        return it->second;
    }

    bool isPaused(void* target) const {
        auto it = targets.find(target);
        return it != targets.end() && it->second.paused;
    }

    // The paused flag goes with the record, so the next schedule call for this target sets it
    // afresh. References and iterators to the record are invalid afterwards.
    void dropRecordIfEmpty(void* target) {
        auto it = targets.find(target);
        if (it != targets.end() && it->second.timers.empty() && !it->second.update) {
            targets.erase(it);
        }
    }

    // Must not run while a tick walks the lists, since erasing or inserting shifts the indices.
    // Pending updates that were removed before the tick ended are never inserted.
    void compact() {
        std::erase_if(timers, [](const auto& t) { return t->removed; });
        std::erase_if(updates, [](const auto& u) { return u->removed; });
        for (auto& entry : pendingUpdates) {
            if (!entry->removed)
                insertUpdate(entry);
        }
        pendingUpdates.clear();
    }

    void insertUpdate(const std::shared_ptr<UpdateEntry>& entry) {
        // Keeps the list sorted without a full sort: with (0,3), (0,7) and (5,1) present, an entry
        // (0,8) lands just before (5,1).
        auto pos = std::upper_bound(
            updates.begin(), updates.end(), entry, [](const auto& a, const auto& b) {
                return a->priority != b->priority ? a->priority < b->priority : a->order < b->order;
            });
        updates.insert(pos, entry);
    }

    void removeTimer(TargetRecord& record,
                     std::map<std::string, std::shared_ptr<Timer>>::iterator it) {
        it->second->removed = true;
        record.timers.erase(it);
        if (!updating)
            compact();
    }

    // Advances one timer; runs its callback at most once per frame.
    void tickTimer(const std::shared_ptr<Timer>& timer, float dt) {
        timer->elapsed += dt;
        // The first run of a delayed timer is due after the delay alone, not the delay plus an
        // interval.
        const double due = timer->waitingForDelay ? timer->delay : timer->interval;
        if (timer->elapsed + kTimeTolerance < due)
            return;

        double passed = timer->elapsed;
        if (timer->waitingForDelay) {
            timer->waitingForDelay = false;
            // Time beyond the delay counts towards the first interval: delay 1.0, interval 0.5 and
            // 1.2 elapsed leave 0.2, so the next run is due 0.3 later.
            timer->elapsed -= timer->delay;
        } else if (timer->interval <= 0) {
            // An every-frame timer reports just this frame's time; otherwise a remainder left by
            // its delay would be added to it.
            passed = dt;
            timer->elapsed = 0;
        } else {
            // Can go slightly below zero when the tolerance let the timer fire early; keeping that
            // debt stops the error from building up.
            timer->elapsed -= timer->interval;
        }
        // The remainder carries over so frame counts stay exact; after a long stall the timer
        // runs once, not once per missed interval.
        if (timer->interval > 0 && timer->elapsed >= timer->interval) {
            // With interval 0.1 and 0.35 elapsed, the subtraction leaves 0.25 and this leaves
            // 0.05. The callback still receives the full 0.35.
            timer->elapsed = std::fmod(timer->elapsed, timer->interval);
        }

        ++timer->runs;
        // The run count already includes this run: with repeat 2, runs 1 and 2 are not the last
        // and run 3 is.
        const bool last = !timer->forever && timer->runs > timer->repeat;
        std::shared_ptr<SchedulerFunc> callback = timer->callback;
        // The final run takes the timer out before its callback, so a callback that schedules the
        // same key gets a new timer instead of having it removed on return.
        if (last) {
            auto rec = targets.find(timer->target);
            if (rec != targets.end()) {
                auto it = rec->second.timers.find(timer->key);
                if (it != rec->second.timers.end() && it->second == timer) {
                    removeTimer(rec->second, it);
                    dropRecordIfEmpty(timer->target);
                }
            }
        }
        (*callback)(static_cast<float>(passed));
    }
};

Scheduler::Scheduler() : _impl(std::make_unique<Impl>()) {}
Scheduler::~Scheduler() = default;

void Scheduler::schedule(const SchedulerFunc& callback, void* target, float interval,
                         unsigned repeat, float delay, bool paused, const std::string& key) {
    if (!callback)
        return;
    TargetRecord& record = _impl->recordFor(target, paused);
    auto& slot = record.timers[key];
    // An existing key keeps its Timer and thus its place in the run order, but its run count and
    // elapsed time start again below.
    if (!slot) {
        slot = std::make_shared<Timer>();
        slot->target = target;
        slot->key = key;
        _impl->timers.push_back(slot);
    }
    Timer& timer = *slot;
    timer.callback = std::make_shared<SchedulerFunc>(callback);
    timer.interval = std::max(0.0f, interval);
    timer.delay = std::max(0.0f, delay);
    timer.waitingForDelay = delay > 0;
    timer.forever = repeat == kRepeatForever;
    timer.repeat = repeat;
    timer.runs = 0;
    timer.elapsed = 0;
}

void Scheduler::schedule(const SchedulerFunc& callback, void* target, float interval, bool paused,
                         const std::string& key) {
    schedule(callback, target, interval, kRepeatForever, 0.0f, paused, key);
}

void Scheduler::unschedule(const std::string& key, void* target) {
    auto rec = _impl->targets.find(target);
    if (rec == _impl->targets.end())
        return;
    auto it = rec->second.timers.find(key);
    if (it == rec->second.timers.end())
        return;
    _impl->removeTimer(rec->second, it);
    _impl->dropRecordIfEmpty(target);
}

void Scheduler::unscheduleAllForTarget(void* target) {
    auto rec = _impl->targets.find(target);
    if (rec == _impl->targets.end())
        return;
    // Flags go up before the record is erased, because the lists still hold these entries and a
    // running tick tells by the flag what to skip.
    for (auto& [key, timer] : rec->second.timers)
        timer->removed = true;
    if (rec->second.update)
        rec->second.update->removed = true;
    _impl->targets.erase(rec);
    if (!_impl->updating)
        _impl->compact();
}

void Scheduler::unscheduleAll() {
    for (auto& timer : _impl->timers)
        timer->removed = true;
    for (auto& update : _impl->updates)
        update->removed = true;
    for (auto& update : _impl->pendingUpdates)
        update->removed = true;
    _impl->targets.clear();
    if (!_impl->updating)
        _impl->compact();
}

bool Scheduler::isScheduled(const std::string& key, void* target) const {
    auto rec = _impl->targets.find(target);
    return rec != _impl->targets.end() && rec->second.timers.count(key) != 0;
}

void Scheduler::scheduleUpdate(const SchedulerFunc& callback, void* target, int priority,
                               bool paused) {
    if (!callback)
        return;
    TargetRecord& record = _impl->recordFor(target, paused);
    if (record.update) {
        // Rescheduling replaces the callback and moves the target to its new priority.
        record.update->removed = true;
        if (!_impl->updating)
            _impl->compact();
    }
    auto entry = std::make_shared<UpdateEntry>();
    entry->target = target;
    entry->callback = std::make_shared<SchedulerFunc>(callback);
    entry->priority = priority;
    // Rescheduling takes a new number too, so the target moves behind others of the same priority.
    entry->order = _impl->nextUpdateOrder++;
    record.update = entry;
    if (_impl->updating) {
        _impl->pendingUpdates.push_back(entry);
    } else {
        _impl->insertUpdate(entry);
    }
}

void Scheduler::unscheduleUpdate(void* target) {
    auto rec = _impl->targets.find(target);
    if (rec == _impl->targets.end() || !rec->second.update)
        return;
    rec->second.update->removed = true;
    // Reset first, or dropRecordIfEmpty() would still see an update and keep the record.
    rec->second.update.reset();
    if (!_impl->updating)
        _impl->compact();
    _impl->dropRecordIfEmpty(target);
}

// Without a record there is nothing to mark: pausing a target before anything is scheduled for it
// is not remembered.
void Scheduler::pauseTarget(void* target) {
    auto rec = _impl->targets.find(target);
    if (rec != _impl->targets.end())
        rec->second.paused = true;
}

void Scheduler::resumeTarget(void* target) {
    auto rec = _impl->targets.find(target);
    if (rec != _impl->targets.end())
        rec->second.paused = false;
}

bool Scheduler::isTargetPaused(void* target) const {
    return _impl->isPaused(target);
}

// Touches none of the scheduler's own unlocked state, which is what lets other threads call it.
void Scheduler::performFunctionInMainThread(std::function<void()> function) {
    Engine::postToMainThread(std::move(function));
}

double Scheduler::getElapsedTime() const {
    return _impl->elapsed;
}

void Scheduler::update(float dt) {
    Impl& impl = *_impl;
    // Advanced before the queue is drained, so posted work already reads this tick's time.
    impl.elapsed += dt;
    // Work queued while this batch runs waits for the next tick.
    Engine::getInstance()->mainThreadQueue().drain();

    // Nested ticks (a callback driving the scheduler) must not compact under the outer walk.
    const bool outermost = !impl.updating;
    // Set after the drain, so in an outermost tick updates scheduled by posted work go straight
    // into the list and run in this same tick.
    impl.updating = true;

    // Entries added during this tick start on the next one: walk only what existed now.
    const std::size_t updateCount = impl.updates.size();
    for (std::size_t i = 0; i < updateCount && i < impl.updates.size(); ++i) {
        std::shared_ptr<UpdateEntry> entry = impl.updates[i];
        if (entry->removed || impl.isPaused(entry->target))
            continue;
        std::shared_ptr<SchedulerFunc> callback = entry->callback;
        (*callback)(dt);
    }

    // Counted after the updates have run: a timer that an update callback adds is advanced in this
    // tick, one that a timer callback adds waits for the next.
    const std::size_t timerCount = impl.timers.size();
    for (std::size_t i = 0; i < timerCount && i < impl.timers.size(); ++i) {
        // A copy, because a callback that schedules a new timer can make the vector reallocate.
        std::shared_ptr<Timer> timer = impl.timers[i];
        if (timer->removed || impl.isPaused(timer->target))
            continue;
        impl.tickTimer(timer, dt);
    }

    if (outermost) {
        impl.updating = false;
        impl.compact();
    }
}

}  // namespace engine
