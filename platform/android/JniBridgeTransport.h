// JniBridgeTransport: the bridge's messages handed to the Java side's one entry,
// PlatformBridge.receive(group, method, parametersJson), on the engine's thread only.
#pragma once

#include <string>
#include <thread>

#include "Common/NativeBridge.h"

class JniBridgeTransport : public IBridgeTransport {
  public:
    static constexpr const char* kEntryClass = "com/tandorix/common/PlatformBridge";
    static constexpr const char* kEntryMethod = "receive";
    static constexpr const char* kEntrySignature =
        "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V";

    // `engineThread` is the only thread allowed to call Java.
    explicit JniBridgeTransport(std::thread::id engineThread) : _engineThread(engineThread) {}

    void sendMessage(const std::string& method, const engine::ValueMap& parameters,
                     const std::string& receiverGroup) override;

  private:
    void callJava(const std::string& method, const std::string& json,
                  const std::string& receiverGroup);

    std::thread::id _engineThread;
};
