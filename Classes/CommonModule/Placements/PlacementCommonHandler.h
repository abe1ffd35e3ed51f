// PlacementCommonHandler: runs one action of a placement chain and reports when it is done,
// saying whether the chain must stop and whether something was shown.
#pragma once

#include <functional>
#include <string>

#include "engine/base/Ref.h"

namespace engine {
class Node;
}

class PlacementCommonHandler : public engine::Ref {
  public:
    using Completion = std::function<void(bool stop, bool shown)>;

    ~PlacementCommonHandler() override = default;
    // Starts the action; `parent` is where popups go. The completion may be called from inside
    // this call; after reporting, a handler touches none of its members.
    virtual void handlePlacementTask(const std::string& placement, const std::string& action,
                                     const Completion& completion, engine::Node* parent) = 0;
    // The chain no longer wants this handler's report (it is being discarded).
    virtual void detach() {}

  protected:
    // Calls the stored completion once; the handler may be released inside it.
    void reportCompletion(bool stop, bool shown) {
        Completion completion = std::move(m_completion);
        m_completion = nullptr;
        if (completion)
            completion(stop, shown);
    }

    Completion m_completion;
};
