// NativeBridge: named messages from the game to the platform side and named callbacks back.
// The transport is an interface that main() wires to a platform side (the desktop simulator,
// or JNI on a device); callbacks must be delivered on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/Value.h"

namespace engine {
class Node;
}

// The platform side as the bridge sees it. A transport must never call back into the bridge
// from inside sendMessage: replies come later through NativeBridge::deliverCallback.
class IBridgeTransport {
  public:
    virtual ~IBridgeTransport() = default;
    // `receiverGroup` names the native group the platform side addresses its replies to.
    virtual void sendMessage(const std::string& method, const engine::ValueMap& parameters,
                             const std::string& receiverGroup) = 0;
};

// Direct calls into platform classes by class path, method name and (JNI) signature.
class IPlatformDirectCalls {
  public:
    enum class Status { OK, CLASS_NOT_FOUND, METHOD_NOT_FOUND, INSTANCE_FAILED };
    virtual ~IPlatformDirectCalls() = default;
    // A void method, "()V". For an instance method the platform creates an instance of the
    // class without running a constructor and calls the method on it.
    virtual Status callVoidMethod(const std::string& classPath, const std::string& method,
                                  const std::string& signature, bool isStatic) = 0;
    // A static boolean method, "()Z"; `result` is set only when the status is OK.
    virtual Status callStaticBooleanMethod(const std::string& classPath, const std::string& method,
                                           const std::string& signature, bool& result) = 0;
};

class NativeBridge {
  public:
    // The function receives the registration's target node (may be null) and the reply,
    // a Value holding the reply dictionary.
    using Callback = std::function<void(engine::Node* target, const engine::Value& reply)>;

    // The transport and direct calls stay owned by the caller; nullptr disconnects.
    static void setTransport(IBridgeTransport* transport);
    static IBridgeTransport* getTransport();
    static void setDirectCalls(IPlatformDirectCalls* directCalls);
    static IPlatformDirectCalls* getDirectCalls();

    // Fire and forget. An empty method name sends nothing; parameters that are not a
    // dictionary travel as an empty one (the receiver group still goes along).
    static void sendMessage(const std::string& method, const engine::Value& parameters,
                            const std::string& receiverGroup);
    static void sendMessage(const std::string& method, const std::string& receiverGroup);

    // Names one registration; 0 is never given out.
    using RegistrationId = std::uint64_t;

    // Registrations are kept in the order made until unregistered; there is no duplicate
    // check, so the same name registered twice fires twice. The target node is retained.
    static RegistrationId registerCallback(const std::string& receiverGroup,
                                           const std::string& name, const Callback& function,
                                           engine::Node* target = nullptr);
    // Drops that registration and releases its target; an unknown id is ignored. Safe from
    // inside a callback: a registration dropped during a delivery is not called after it.
    static void unregisterCallback(RegistrationId id);

    // Calls, in registration order, every registration whose name equals `name` (the group
    // is not compared). A name without a registration is dropped. Main thread only.
    // Returns the number of registrations called.
    static int deliverCallback(const std::string& name, const engine::ValueMap& reply);

    static std::size_t registrationCount();
    // Drops all registrations and disconnects the transport (the game's shutdown).
    static void reset();
};
