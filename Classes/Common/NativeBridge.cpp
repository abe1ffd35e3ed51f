/*
 * Keeps one process-wide record of the platform connections and of the registered callbacks.
 * Outgoing messages pass straight to the transport; replies come back by name and run the matching
 * registrations. Because a callback may register or unregister while the list is being walked,
 * removal happens in two steps: entries are blanked first and erased once no delivery is running.
 */
#include "Common/NativeBridge.h"

#include <algorithm>

#include "engine/base/Log.h"
#include "engine/scene/Node.h"

namespace {

struct Registration {
    NativeBridge::RegistrationId id = 0;  // 0 once unregistered, until it is swept
    std::string receiverGroup;
    std::string name;
    NativeBridge::Callback function;
    engine::RefPtr<engine::Node> target;
};

struct BridgeState {
    IBridgeTransport* transport = nullptr;
    IPlatformDirectCalls* directCalls = nullptr;
    std::vector<Registration> registrations;
    NativeBridge::RegistrationId lastId = 0;
    // Deliveries under way: while one walks the list, an unregistered entry is only blanked.
    int delivering = 0;
};

BridgeState& state() {
    static BridgeState instance;
    return instance;
}

// Erasing shifts later entries down, which would upset a walk by index, so callers first check
// that delivering is 0.
void sweepUnregistered() {
    std::erase_if(state().registrations, [](const Registration& r) { return r.id == 0; });
}

}  // namespace

void NativeBridge::setTransport(IBridgeTransport* transport) {
    state().transport = transport;
}

IBridgeTransport* NativeBridge::getTransport() {
    return state().transport;
}

void NativeBridge::setDirectCalls(IPlatformDirectCalls* directCalls) {
    state().directCalls = directCalls;
}

IPlatformDirectCalls* NativeBridge::getDirectCalls() {
    return state().directCalls;
}

void NativeBridge::sendMessage(const std::string& method, const engine::Value& parameters,
                               const std::string& receiverGroup) {
    if (method.empty())
        return;
    // Static, so that the reference below can bind to it without building a map for each call.
    static const engine::ValueMap kEmpty;
    const engine::ValueMap& map =
        parameters.getType() == engine::Value::Type::MAP ? parameters.asValueMap() : kEmpty;
    engine::log(engine::LogLevel::Debug, "bridge: send %s to %s (%zu parameters)", method.c_str(),
                receiverGroup.c_str(), map.size());
    if (!state().transport) {
        engine::logWarning("NativeBridge::sendMessage: no platform side for \"%s\"",
                           method.c_str());
        return;
    }
    state().transport->sendMessage(method, map, receiverGroup);
}

void NativeBridge::sendMessage(const std::string& method, const std::string& receiverGroup) {
    sendMessage(method, engine::Value::Null, receiverGroup);
}

NativeBridge::RegistrationId NativeBridge::registerCallback(const std::string& receiverGroup,
                                                            const std::string& name,
                                                            const Callback& function,
                                                            engine::Node* target) {
    // Counting up before use makes the first id 1, leaving 0 free to mark blanked entries.
    const RegistrationId id = ++state().lastId;
    state().registrations.push_back({id, receiverGroup, name, function, target});
    return id;
}

void NativeBridge::unregisterCallback(RegistrationId id) {
    if (id == 0)
        return;
    for (Registration& registration : state().registrations) {
        if (registration.id != id)
            continue;
        // Blanking keeps every index in place and drops the stored function and target at once,
        // even when the sweep has to wait.
        registration.id = 0;
        registration.function = nullptr;
        registration.target = nullptr;
    }
    if (state().delivering == 0)
        sweepUnregistered();
}

int NativeBridge::deliverCallback(const std::string& name, const engine::ValueMap& reply) {
    engine::log(engine::LogLevel::Debug, "bridge: callback %s (%zu values)", name.c_str(),
                reply.size());
    const engine::Value replyValue(reply);
    // A callback may register further callbacks; walk by index over the ones present now.
    auto& registrations = state().registrations;
    // Taken once, so a registration added by a callback first fires on the next delivery. With ids
    // 1, 2 and 3 under one name, if 1 unregisters 2, index 1 is skipped, index 2 is still id 3,
    // and the result is 2.
    const std::size_t count = registrations.size();
    int called = 0;
    ++state().delivering;
    for (std::size_t i = 0; i < count; ++i) {
        if (registrations[i].name != name || !registrations[i].function)
            continue;
        // Copy: the callback may add registrations and so move the list.
        Callback function = registrations[i].function;
        // This second reference keeps the node alive through the call, even if the callback
        // unregisters itself.
        engine::RefPtr<engine::Node> target = registrations[i].target;
        function(target.get(), replyValue);
        ++called;
    }
    // A callback may deliver another name, so only the outermost delivery brings the count to 0
    // and sweeps.
    if (--state().delivering == 0)
        sweepUnregistered();
    return called;
}

std::size_t NativeBridge::registrationCount() {
    const auto& registrations = state().registrations;
    return static_cast<std::size_t>(std::count_if(registrations.begin(), registrations.end(),
                                                  [](const Registration& r) { return r.id != 0; }));
}

// lastId runs on, so an id held from before the reset cannot match a later registration.
void NativeBridge::reset() {
    state().registrations.clear();
    state().transport = nullptr;
    state().directCalls = nullptr;
}
