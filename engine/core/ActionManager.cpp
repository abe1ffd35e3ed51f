#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "engine/base/Log.h"
#include "engine/core/Actions.h"
#include "engine/scene/Node.h"

namespace engine {

namespace {

// The actions of one target. The entry retains its target, so a node whose action removes it
// from the tree (RemoveSelf) stays alive until that action has returned.
struct TargetEntry {
    Node* target = nullptr;
    std::vector<Action*> actions;  // retained
    bool paused = false;
    bool dead = false;
    // While update() walks this entry: the index being stepped and how many existed when the walk
    // began (actions added during the walk start on the next frame).
    bool walking = false;
    std::size_t cursor = 0;
    std::size_t limit = 0;
};

}  // namespace

struct ActionManager::Impl {
    std::vector<std::unique_ptr<TargetEntry>> entries;  // in order of first action
    std::unordered_map<const Node*, TargetEntry*> byTarget;
    std::unordered_set<const Action*> registered;
    bool updating = false;
    // Actions added while update() walks: they take their first step on the next frame,
    // whichever target they belong to and wherever it sits in the walk.
    std::unordered_set<const Action*> addedDuringUpdate;

    TargetEntry* find(const Node* target) const {
        auto it = byTarget.find(target);
        return it == byTarget.end() ? nullptr : it->second;
    }

    // Unlinks first and releases last: releasing may destroy the target, whose destructor calls
    // back into the manager.
    void removeEntry(TargetEntry* entry) {
        byTarget.erase(entry->target);
        entry->dead = true;
        std::vector<Action*> actions;
        actions.swap(entry->actions);
        Node* target = entry->target;
        for (Action* a : actions)
            registered.erase(a);
        if (!updating) {
            std::erase_if(entries, [entry](const auto& e) { return e.get() == entry; });
        }
        // Stopped before release: a composite stopped from inside one of its own children (a
        // CallFunc that stops its node) then runs none of the children after it.
        for (Action* a : actions)
            a->stop();
        for (Action* a : actions)
            a->release();
        target->release();
    }

    void removeAt(TargetEntry* entry, std::size_t index) {
        Action* action = entry->actions[index];
        entry->actions.erase(entry->actions.begin() + static_cast<std::ptrdiff_t>(index));
        registered.erase(action);
        action->stop();
        if (entry->walking) {
            // Unsigned wrap-around is intended: the walk's ++ brings the cursor back to 0.
            if (index <= entry->cursor)
                --entry->cursor;
            if (index < entry->limit)
                --entry->limit;
        }
        action->release();
        if (entry->actions.empty() && !entry->walking)
            removeEntry(entry);
    }
};

ActionManager::ActionManager() : _impl(std::make_unique<Impl>()) {}

ActionManager::~ActionManager() {
    // Detach everything before releasing, so destructors that call back find nothing to walk.
    auto entries = std::move(_impl->entries);
    _impl->byTarget.clear();
    _impl->registered.clear();
    for (auto& entry : entries) {
        for (Action* a : entry->actions)
            a->release();
        entry->actions.clear();
        if (!entry->dead)
            entry->target->release();
    }
}

void ActionManager::addAction(Action* action, Node* target, bool paused) {
    if (!action || !target) {
        logError("ActionManager::addAction: null %s", action ? "target" : "action");
        return;
    }
    if (_impl->registered.count(action)) {
        logWarning("ActionManager::addAction: action already running; run a clone() instead");
        return;
    }
    TargetEntry* entry = _impl->find(target);
    if (!entry) {
        auto created = std::make_unique<TargetEntry>();
        created->target = target;
        created->paused = paused;
        target->retain();
        entry = created.get();
        _impl->entries.push_back(std::move(created));
        _impl->byTarget[target] = entry;
    }
    action->retain();
    entry->actions.push_back(action);
    _impl->registered.insert(action);
    if (_impl->updating)
        _impl->addedDuringUpdate.insert(action);
    action->startWithTarget(target);
}

void ActionManager::removeAction(Action* action) {
    if (!action || !_impl->registered.count(action))
        return;
    TargetEntry* entry = _impl->find(action->getOriginalTarget());
    if (!entry)
        return;
    auto it = std::find(entry->actions.begin(), entry->actions.end(), action);
    if (it != entry->actions.end()) {
        _impl->removeAt(entry, static_cast<std::size_t>(it - entry->actions.begin()));
    }
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    if (TargetEntry* entry = _impl->find(target))
        _impl->removeEntry(entry);
}

void ActionManager::removeActionByTag(int tag, Node* target) {
    TargetEntry* entry = _impl->find(target);
    if (!entry)
        return;
    for (std::size_t i = 0; i < entry->actions.size(); ++i) {
        if (entry->actions[i]->getTag() == tag) {
            _impl->removeAt(entry, i);
            return;
        }
    }
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
    if (TargetEntry* entry = _impl->find(target)) {
        for (Action* a : entry->actions) {
            if (a->getTag() == tag)
                return a;
        }
    }
    return nullptr;
}

std::size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
    TargetEntry* entry = _impl->find(target);
    return entry ? entry->actions.size() : 0;
}

std::size_t ActionManager::getNumberOfRunningActions() const {
    return _impl->registered.size();
}

bool ActionManager::isRunning(const Action* action) const {
    return _impl->registered.count(action) != 0;
}

void ActionManager::pauseTarget(Node* target) {
    if (TargetEntry* entry = _impl->find(target))
        entry->paused = true;
}

void ActionManager::resumeTarget(Node* target) {
    if (TargetEntry* entry = _impl->find(target))
        entry->paused = false;
}

void ActionManager::update(float dt) {
    Impl& impl = *_impl;
    const bool outermost = !impl.updating;
    impl.updating = true;
    const std::size_t count = impl.entries.size();
    for (std::size_t i = 0; i < count; ++i) {
        TargetEntry* entry = impl.entries[i].get();
        if (entry->dead || entry->paused || entry->walking)
            continue;
        RefPtr<Node> holdTarget(entry->target);
        entry->walking = true;
        entry->limit = entry->actions.size();
        for (entry->cursor = 0; entry->cursor < entry->limit; ++entry->cursor) {
            RefPtr<Action> action(entry->actions[entry->cursor]);
            if (impl.addedDuringUpdate.count(action.get()))
                continue;
            action->step(dt);
            const bool stillHere = !entry->dead && entry->cursor < entry->actions.size() &&
                                   entry->actions[entry->cursor] == action.get();
            if (stillHere && action->isDone())
                impl.removeAt(entry, entry->cursor);
            if (entry->dead || entry->paused)
                break;
        }
        entry->walking = false;
        if (!entry->dead && entry->actions.empty())
            impl.removeEntry(entry);
    }
    if (outermost) {
        impl.updating = false;
        impl.addedDuringUpdate.clear();
        std::erase_if(impl.entries, [](const auto& e) { return e->dead; });
    }
}

}  // namespace engine
