/*
 * Routes the game's platform calls by name. A message is looked up in a handler table and run at
 * once on the caller's stack; where it asks a question, the answer is posted to m_callbacks rather
 * than returned. Direct calls skip the table, compare class, method and signature in turn, and
 * return their result straight away. attach() hands this object's address to the bridge and the
 * scheduler, and detach() takes it back, at the latest in the destructor. Ads messages and frame
 * ticks both end in the simulator, which is given the same callback queue.
 */
#include "platform/desktop/DesktopPlatform.h"

#include <algorithm>

#include "Common/BridgeContract.h"
#include "engine/base/Log.h"
#include "engine/core/Actions.h"
#include "engine/core/Director.h"
#include "engine/core/Scheduler.h"
#include "engine/scene/Label.h"
#include "engine/scene/Scene.h"
#include "engine/view/Application.h"
#include "engine/view/Clipboard.h"
#include "platform/desktop/AdCard.h"

namespace {

// Scheduling and unscheduling must use the same key and target, or the tick would outlive detach()
// and run on a destroyed object.
const char* const kTickKey = "DesktopPlatform.tick";
const char* const kShareNoticeName = "DesktopShareNotice";
// 1 << 29 is 536870912, so that children of the scene with a lower order are drawn beneath the
// notice.
constexpr int kShareNoticeZOrder = 1 << 29;
constexpr float kShareNoticeSeconds = 2.5f;

// A missing key reads as empty text, so callers cannot tell it from an empty value: launchApp
// refuses both through isPackageName(), and share() passes both on as empty text.
std::string stringOf(const engine::ValueMap& map, const char* key) {
    auto found = map.find(key);
    return found == map.end() ? "" : found->second.asString();
}

// Package identifiers as stores write them: letters, digits, '_' and '.'.
bool isPackageName(const std::string& name) {
    // The name is later appended to a URL, so characters with a meaning there, such as '/', '?',
    // '&' and '%', must fail. "com.a.game_2" passes; "a b", an empty name and one of 256
    // characters do not. Plain ranges give the same answer whatever the locale.
    return !name.empty() && name.size() <= 255 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '.';
    });
}

}  // namespace

// Member order in the class matters: m_settings and m_callbacks are declared before m_ads and so
// exist when the simulator receives them. The initializers read m_settings because the parameter
// has been moved from by then.
DesktopPlatform::DesktopPlatform(DesktopSettings settings)
    : m_settings(std::move(settings)),
      m_ads(std::make_unique<AdsModuleSimulator>(m_settings, m_callbacks)),
      m_network(m_settings.offline, m_settings.serverUrl),
      m_openUrl([](const std::string& url) { return engine::Application::openURL(url); }),
      m_writeClipboard([](const std::string& text) { return engine::setClipboardText(text); }) {
    addHandlers();
}

void DesktopPlatform::addHandlers() {
    namespace contract = BridgeContract;
    // The handlers capture this, which stays valid because the map holding them is a member and
    // the class can be neither copied nor moved.
    auto game = [this](const std::string& method, const engine::ValueMap&) { handleGame(method); };
    auto ads = [this](const std::string& method, const engine::ValueMap& parameters) {
        m_ads->handle(method, parameters);
    };
    auto installation = [this](const std::string& method, const engine::ValueMap& parameters) {
        handleInstallation(method, parameters);
    };
    // A handler that serves several names is passed the method name and branches on it further
    // down. The parameters are handed over unchecked, so each handler deals with missing keys
    // itself.
    m_handlers = {
        {contract::kRemoveSplashScreen, game},
        {contract::kGetGameLoadStartTime, game},
        {contract::kInitSDKs, ads},
        {contract::kShowVideoAd, ads},
        {contract::kShowInterstitialAd, ads},
        {contract::kShowBannerAd, ads},
        {contract::kHideBannerAd, ads},
        {contract::kUpdateAdsCacheStatus, ads},
        {contract::kWriteReview,
         [](const std::string&, const engine::ValueMap&) {
             // Android answers with its own in-app review card, if at all; it never switches
             // to the store. Leaving the parents' area must not open a page by itself.
             engine::logInfo("review: asked for (the desktop shows no review card)");
         }},
        {contract::kShare,
         [this](const std::string&, const engine::ValueMap& parameters) { share(parameters); }},
        {contract::kIsGameInstalled, installation},
        {contract::kLaunchApp, installation},
    };
}

bool DesktopPlatform::hasHandler(const std::string& method) const {
    return m_handlers.count(method) != 0;
}

DesktopPlatform::~DesktopPlatform() {
    // Has to happen before the members are destroyed, since the bridge and the scheduled tick
    // refer to this object by plain pointer.
    detach();
}

void DesktopPlatform::attach() {
    NativeBridge::setTransport(this);
    NativeBridge::setDirectCalls(this);
    m_callbacks.attachToScheduler();
    // On a second attach() the flag keeps the tick from being scheduled twice.
    if (!m_attached) {
        engine::Director::getInstance()->getScheduler()->schedule([this](float dt) { tick(dt); },
                                                                  this, 0.0f, false, kTickKey);
        m_attached = true;
    }
}

void DesktopPlatform::detach() {
    // Only an entry that is still this object is cleared, so a platform attached later keeps its
    // place when this one goes.
    if (NativeBridge::getTransport() == this)
        NativeBridge::setTransport(nullptr);
    if (NativeBridge::getDirectCalls() == this)
        NativeBridge::setDirectCalls(nullptr);
    m_callbacks.detachFromScheduler();
    // The director may already have ended by now, and then there is no scheduler to take the tick
    // from. The flag is cleared either way, so a later attach() schedules afresh.
    if (m_attached && engine::Director::ifRunning())
        engine::Director::getInstance()->getScheduler()->unschedule(kTickKey, this);
    m_attached = false;
}

void DesktopPlatform::tick(float delta) {
    m_ads->tick(delta);
}

std::string DesktopPlatform::className(const std::string& classPath) {
    // Accepts both separators: "com.x.ModuleAds" has its last one at index 5, so the name starts
    // at 6. A path without one is returned whole, and a path ending in one gives an empty name.
    const std::size_t slash = classPath.find_last_of("/.");
    return slash == std::string::npos ? classPath : classPath.substr(slash + 1);
}

void DesktopPlatform::sendMessage(const std::string& method, const engine::ValueMap& parameters,
                                  const std::string& receiverGroup) {
    engine::log(engine::LogLevel::Debug, "platform: %s for %s", method.c_str(),
                receiverGroup.c_str());
    // The method alone picks the handler; receiverGroup is used just for the log. An unknown
    // method is dropped, and the game gets no reply for it.
    auto handler = m_handlers.find(method);
    if (handler == m_handlers.end()) {
        engine::logWarning("DesktopPlatform: no module answers \"%s\" (group %s)", method.c_str(),
                           receiverGroup.c_str());
        return;
    }
    handler->second(method, parameters);
}

// Any name other than the splash one is answered as the load-start query, so a further game
// message in addHandlers() needs its own branch here.
void DesktopPlatform::handleGame(const std::string& method) {
    if (method == BridgeContract::kRemoveSplashScreen) {
        // The desktop has no splash screen of its own; the loading scene is already up.
        m_splashRemoved = true;
        return;
    }
    engine::ValueMap reply;
    reply[BridgeContract::kGameLoadStartTimeKey] = engine::Value(m_settings.processStartSeconds);
    m_callbacks.post(BridgeContract::kGameLoadStartTimeCallback, std::move(reply));
}

void DesktopPlatform::handleInstallation(const std::string& method,
                                         const engine::ValueMap& parameters) {
    const std::string package = stringOf(parameters, BridgeContract::kPackageNameKey);
    if (method == BridgeContract::kIsGameInstalled) {
        const auto& installed = m_settings.installedPackages;
        engine::ValueMap reply;
        // An exact, case-sensitive comparison with the configured list.
        reply[BridgeContract::kIsInstalledKey] = engine::Value(
            std::find(installed.begin(), installed.end(), package) != installed.end());
        // The name travels back with the answer so that the game can match a later reply to its
        // question when it asked about several packages.
        reply[BridgeContract::kPackageNameKey] = engine::Value(package);
        m_callbacks.post(BridgeContract::kIsGameInstalledStatus, std::move(reply));
        return;
    }
    // launchApp: a desktop cannot start an Android app; it opens the app's store page.
    if (!isPackageName(package)) {
        engine::logWarning("DesktopPlatform: launchApp: \"%.100s\" is no package name",
                           package.c_str());
        return;
    }
    // Plain concatenation with nothing put in between: a prefix ending in "id=" and the package
    // "com.a.b" end in "id=com.a.b".
    openStorePage(m_settings.storePagePrefix + package, "launch");
}

void DesktopPlatform::share(const engine::ValueMap& parameters) {
    const std::string text = stringOf(parameters, BridgeContract::kShareKey);
    engine::logInfo("share: %s", text.c_str());
    // The writer is tested first because setClipboardWriter() can store an empty function, and
    // calling one throws. No writer and a failed write both lead on to the notice.
    if (m_writeClipboard && m_writeClipboard(text)) {
        engine::logInfo("share: the text is on the clipboard");
        return;
    }
    engine::logWarning("DesktopPlatform: share: no clipboard to put the text on");
    // A phone's share sheet is the platform's own screen; here the platform says briefly, on
    // the running scene, that there is nothing to share with.
    engine::Scene* running = engine::Director::ifRunning()
                                 ? engine::Director::getInstance()->getRunningScene()
                                 : nullptr;
    engine::Label* notice =
        running ? engine::Label::createWithBMFont(AdCard::kFont, "Sharing is not available here",
                                                  engine::TextHAlignment::CENTER)
                : nullptr;
    if (!notice)
        return;
    // Centred, at a fifth of the height: a visible size of 1280 by 720 puts the notice at (640,
    // 144).
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    notice->setPosition(visible.width / 2, 0.2f * visible.height);
    notice->setName(kShareNoticeName);
    running->addChild(notice, kShareNoticeZOrder);
    // The notice removes itself after 2.5 seconds, so no pointer to it is kept that a scene change
    // could leave dangling.
    notice->runAction(engine::Sequence::create(engine::DelayTime::create(kShareNoticeSeconds),
                                               engine::RemoveSelf::create()));
}

// Failures end in the log and are not reported to the game; `why` names the request in those
// lines. Without an opener the page is skipped with no further warning.
void DesktopPlatform::openStorePage(const std::string& url, const char* why) {
    if (url.empty()) {
        engine::logWarning("DesktopPlatform: %s: no store page is set", why);
        return;
    }
    engine::logInfo("%s: opening %s", why, url.c_str());
    if (m_openUrl && !m_openUrl(url))
        engine::logWarning("DesktopPlatform: %s: %s could not be opened", why, url.c_str());
}

// Both sides are cut to their last component, so the package part of a class path plays no role.
// The class is decided before the method, which is why a wrong method on a known class gives
// METHOD_NOT_FOUND and not CLASS_NOT_FOUND.
IPlatformDirectCalls::Status DesktopPlatform::callVoidMethod(const std::string& classPath,
                                                             const std::string& method,
                                                             const std::string& signature,
                                                             bool isStatic) {
    const std::string name = className(classPath);
    Status status = Status::OK;
    if (name == className(BridgeContract::kModuleAdsClass)) {
        // An instance method: a static lookup does not find it.
        if (method != BridgeContract::kInitializeMethod ||
            signature != BridgeContract::kVoidSignature || isStatic)
            status = Status::METHOD_NOT_FOUND;
        else
            m_ads->initialize();
    } else if (name == className(BridgeContract::kModuleInstallationDetectionClass)) {
        // Static here, the reverse of the ads class above: the same method and signature called on
        // an instance are not found.
        if (method != BridgeContract::kInitializeMethod ||
            signature != BridgeContract::kVoidSignature || !isStatic)
            status = Status::METHOD_NOT_FOUND;
        else
            m_installationInitialized = true;
    } else {
        status = Status::CLASS_NOT_FOUND;
    }
    engine::log(engine::LogLevel::Debug, "platform: direct call %s.%s%s -> %s", name.c_str(),
                method.c_str(), signature.c_str(), status == Status::OK ? "done" : "not found");
    return status;
}

IPlatformDirectCalls::Status DesktopPlatform::callStaticBooleanMethod(const std::string& classPath,
                                                                      const std::string& method,
                                                                      const std::string& signature,
                                                                      bool& result) {
    // `result` is written just on the way to Status::OK, so with either failure status the
    // caller's value is unchanged.
    if (className(classPath) != className(BridgeContract::kCommonModuleUtilsClass))
        return Status::CLASS_NOT_FOUND;
    if (method != BridgeContract::kIsConnectedToInternetMethod ||
        signature != BridgeContract::kBooleanSignature)
        return Status::METHOD_NOT_FOUND;
    // Asked anew at each call and returned directly, without a trip through the callback queue.
    result = m_network.isConnectedToInternet();
    return Status::OK;
}
