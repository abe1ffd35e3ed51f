#include "CommonModule/MoreApps/InstallationDetectionHandler.h"

#include "Common/BridgeContract.h"
#include "Common/CommonModuleUtils.h"
#include "Common/NativeBridge.h"
#include "CommonModule/MoreApps/MoreAppsHandler.h"

namespace {
InstallationDetectionHandler* s_instance = nullptr;
}

InstallationDetectionHandler* InstallationDetectionHandler::getInstance() {
    if (!s_instance) {
        s_instance = new InstallationDetectionHandler();
        // The pointer is set before init registers the callback, since the callback compares
        // itself with s_instance and drops the answer when they differ.
        s_instance->init();
    }
    return s_instance;
}

InstallationDetectionHandler* InstallationDetectionHandler::existing() {
    return s_instance;
}

void InstallationDetectionHandler::destroyInstance() {
    delete s_instance;
    s_instance = nullptr;
}

bool InstallationDetectionHandler::init() {
    // A repeated init must not register a second callback with the bridge.
    if (_registered)
        return true;
    _registered = true;
    // The bridge keeps registrations for the process: answer through whichever instance is
    // current, and drop answers that arrive after it is gone.
    InstallationDetectionHandler* self = this;
    NativeBridge::registerCallback(kCallbackGroup, BridgeContract::kIsGameInstalledStatus,
                                   [self](engine::Node* node, const engine::Value& value) {
                                       if (s_instance == self)
                                           self->isGameInstalledStatus(node, value);
                                   });
    return true;
}

void InstallationDetectionHandler::initialize() {
    setupPlatformModule();
    // Marked even when the platform has no such module: its answers simply never come, as
    // with any unanswered check, and nothing stays held for the rest of the run.
    InstallationDetectionHandler* handler = getInstance();
    handler->_moduleInitialized = true;
    std::vector<std::string> held;
    // The swap empties the member before anything is sent, so a second initialize does not repeat
    // these questions.
    held.swap(handler->_heldChecks);
    for (const std::string& packageName : held)
        handler->sendCheck(packageName);
}

bool InstallationDetectionHandler::setupPlatformModule() {
    return CommonModuleUtils::setupPlatformModule(kPlatformClass, BridgeContract::kInitializeMethod,
                                                  true);
}

void InstallationDetectionHandler::checkIsGameInstalled(const std::string& packageName) {
    if (!_moduleInitialized) {
        _heldChecks.push_back(packageName);
        return;
    }
    sendCheck(packageName);
}

void InstallationDetectionHandler::sendCheck(const std::string& packageName) {
    engine::ValueMap parameters;
    parameters[BridgeContract::kPackageNameKey] = engine::Value(packageName);
    NativeBridge::sendMessage(BridgeContract::kIsGameInstalled,
                              engine::Value(std::move(parameters)), kReceiverGroup);
}

void InstallationDetectionHandler::isGameInstalledStatus(engine::Node*,
                                                         const engine::Value& value) {
    const engine::ValueMap& reply = value.asValueMap();
    auto installed = reply.find(BridgeContract::kIsInstalledKey);
    auto package = reply.find(BridgeContract::kPackageNameKey);
    // An answer of "not installed", or one lacking either entry, leaves the list unchanged.
    if (installed == reply.end() || !installed->second.asBool() || package == reply.end())
        return;
    const std::string packageName = package->second.asString();
    auto& list = MoreAppsHandler::getInstance()->getList();
    // The walk covers the whole list because the same package can be listed more than once. The
    // iterator moves on by hand except after an erase, which already returns the next element. For
    // example, packages a, b, a with an answer for a, neither a being openable, end as just b.
    for (auto it = list.begin(); it != list.end();) {
        MoreAppsModel* app = it->get();
        if (app->Andpack != packageName) {
            ++it;
        } else if (app->OpenAvailable) {
            app->installed = true;
            ++it;
        } else {
            it = list.erase(it);
        }
    }
}
