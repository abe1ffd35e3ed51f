// JniDirectCalls: the game's direct calls into platform classes by JNI class path, method
// and signature. With no attached environment, no class or no method it reports "not found"
// and leaves no Java exception pending.
#pragma once

#include "Common/NativeBridge.h"

class JniDirectCalls : public IPlatformDirectCalls {
  public:
    Status callVoidMethod(const std::string& classPath, const std::string& method,
                          const std::string& signature, bool isStatic) override;
    Status callStaticBooleanMethod(const std::string& classPath, const std::string& method,
                                   const std::string& signature, bool& result) override;
};
