// ILoadProgressDelegate: told the loading chain's percentage and when its last task is done.
#pragma once

#include <string>

class ILoadProgressDelegate {
  public:
    virtual ~ILoadProgressDelegate() = default;
    virtual void updateProgress(float percent) = 0;
    virtual void updateProgress(float percent, const std::string& text) = 0;
    virtual void allTaskComplete() = 0;
};
