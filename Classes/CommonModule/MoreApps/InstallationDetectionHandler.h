// InstallationDetectionHandler: asks the platform side whether an app is installed and applies
// each answer to the promotion list: an installed app is marked to be opened, or dropped.
#pragma once

#include <string>
#include <vector>

#include "Common/BridgeContract.h"

#include "engine/base/Value.h"

namespace engine {
class Node;
}

class InstallationDetectionHandler {
  public:
    static constexpr const char* kReceiverGroup = BridgeContract::kInstallationGroup;
    static constexpr const char* kCallbackGroup = BridgeContract::kInstallationCallbackGroup;
    static constexpr const char* kPlatformClass = BridgeContract::kModuleInstallationDetectionClass;

    // On creation, registers the answer callback with the bridge.
    static InstallationDetectionHandler* getInstance();
    // The instance if one was made, without making one (replies landing after the game's
    // shutdown find none).
    static InstallationDetectionHandler* existing();
    static void destroyInstance();
    virtual ~InstallationDetectionHandler() = default;
    bool init();

    // Lets the platform side start its module; run once at start-up. Checks asked for before
    // it (an offline start applies the local promotion list first) go out right after it.
    static void initialize();
    static bool setupPlatformModule();

    // Sends the question, or holds it until the platform module has been initialised.
    void checkIsGameInstalled(const std::string& packageName);
    // The bridge callback; `value` holds "isInstalled" and "packageName".
    void isGameInstalledStatus(engine::Node* node, const engine::Value& value);

  private:
    InstallationDetectionHandler() = default;
    void sendCheck(const std::string& packageName);

    bool _registered = false;
    bool _moduleInitialized = false;
    std::vector<std::string> _heldChecks;
};
