// OnlinePlatform: a platform side for tests and benchmarks that reports the device online; every
// direct call succeeds.
#pragma once

#include <string>

#include "Common/NativeBridge.h"

class OnlinePlatform : public IPlatformDirectCalls {
  public:
    Status callVoidMethod(const std::string&, const std::string&, const std::string&,
                          bool) override {
        return Status::OK;
    }
    Status callStaticBooleanMethod(const std::string&, const std::string&, const std::string&,
                                   bool& result) override {
        result = true;
        return Status::OK;
    }
};
