// DesktopPlatform: the desktop stand-in for the Android application's platform side. It is
// the bridge's transport and direct-call target: the game module, the ads module simulator,
// installation detection, share, review and launch, and the network-state query. Replies
// travel through a callback queue and reach the game at a later frame on the main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Common/NativeBridge.h"
#include "platform/desktop/AdsModuleSimulator.h"
#include "platform/desktop/CallbackQueue.h"
#include "platform/desktop/DesktopSettings.h"
#include "platform/desktop/NetworkState.h"

class DesktopPlatform : public IBridgeTransport, public IPlatformDirectCalls {
  public:
    using UrlOpener = std::function<bool(const std::string& url)>;
    using ClipboardWriter = std::function<bool(const std::string& text)>;

    explicit DesktopPlatform(DesktopSettings settings);
    ~DesktopPlatform() override;
    DesktopPlatform(const DesktopPlatform&) = delete;
    DesktopPlatform& operator=(const DesktopPlatform&) = delete;

    // Becomes the bridge's transport and direct-call target and starts its per-frame tick
    // (the director must exist). Detached again on destruction.
    void attach();
    void detach();

    void sendMessage(const std::string& method, const engine::ValueMap& parameters,
                     const std::string& receiverGroup) override;
    Status callVoidMethod(const std::string& classPath, const std::string& method,
                          const std::string& signature, bool isStatic) override;
    Status callStaticBooleanMethod(const std::string& classPath, const std::string& method,
                                   const std::string& signature, bool& result) override;

    // Defaults: engine::Application::openURL and engine::setClipboardText. Tests record.
    void setUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }
    void setClipboardWriter(ClipboardWriter writer) { m_writeClipboard = std::move(writer); }

    const DesktopSettings& getSettings() const { return m_settings; }
    AdsModuleSimulator& getAds() { return *m_ads; }
    CallbackQueue& getCallbacks() { return m_callbacks; }
    bool isSplashScreenRemoved() const { return m_splashRemoved; }
    bool isInstallationDetectionInitialized() const { return m_installationInitialized; }

    // Whether a module answers `method`; every message of the bridge contract has one.
    bool hasHandler(const std::string& method) const;

    // The last component of a class path ("com/x/ModuleAds" -> "ModuleAds").
    static std::string className(const std::string& classPath);

  private:
    using Handler = std::function<void(const std::string& method, const engine::ValueMap&)>;
    void addHandlers();
    void tick(float delta);
    void handleGame(const std::string& method);
    void handleInstallation(const std::string& method, const engine::ValueMap& parameters);
    void share(const engine::ValueMap& parameters);
    void openStorePage(const std::string& url, const char* why);

    DesktopSettings m_settings;
    CallbackQueue m_callbacks;
    std::unique_ptr<AdsModuleSimulator> m_ads;
    NetworkState m_network;
    UrlOpener m_openUrl;
    ClipboardWriter m_writeClipboard;
    // Message name -> the module that answers it, keyed by the bridge contract's names.
    std::unordered_map<std::string, Handler> m_handlers;
    bool m_attached = false;
    bool m_splashRemoved = false;
    bool m_installationInitialized = false;
};
