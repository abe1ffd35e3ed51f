#include "CommonModule/Placements/PlacementAdsHandler.h"

#include "Common/Utility.h"
#include "CommonModule/Ads/AdsHandler.h"

PlacementAdsHandler* PlacementAdsHandler::create() {
    return engine::createAutoreleased<PlacementAdsHandler>();
}

PlacementAdsHandler::~PlacementAdsHandler() {
    stopListening();
}

void PlacementAdsHandler::stopListening() {
    if (!_listening)
        return;
    _listening = false;
    if (AdsHandler::existing())
        AdsHandler::getInstance()->unregisterListener(this);
}

void PlacementAdsHandler::detach() {
    stopListening();
    m_completion = nullptr;
}

void PlacementAdsHandler::handlePlacementTask(const std::string& placement,
                                              const std::string& action,
                                              const Completion& completion, engine::Node*) {
    m_completion = completion;
    _placement = placement;
    AdsHandler* ads = AdsHandler::getInstance();
    if (action == "Ad" || action == "VideoAd") {
        const bool video = action == "VideoAd";
        if (ads->isPlacementAdsValidForDayLimit() &&
            (video ? ads->isVideoAdFill() : ads->isInterstitialFill())) {
            Utility::screensChangedCount = 0;
            _requestedType = video ? kVideo : kInterstitial;
            _listening = true;
            ads->registerListener(this);
            if (video)
                ads->showVideoAd();
            else
                ads->showInterstitialAd();
            return;
        }
    } else if (action == "Banner") {
        if (ads->isBannerFill())
            ads->showBannerAd();
    }
    reportCompletion(false, false);
}

void PlacementAdsHandler::onAdStarted(ADS_TYPE type) {
    // Ads on the way out of the game do not use up the player's placement ads.
    if (isMine(type) && _placement != "onexit")
        AdsHandler::getInstance()->recordPlacementAdsForDayLimit();
}

void PlacementAdsHandler::onAdClosed(ADS_TYPE type, bool giveReward) {
    if (!isMine(type))
        return;
    stopListening();
    // A closed interstitial has been seen whatever reward flag the platform sends with it, so
    // it counts against the visit's popups; a video counts when it was watched to the reward.
    reportCompletion(false, type == kInterstitial || giveReward);
}

void PlacementAdsHandler::onAdFailed(ADS_TYPE type, FAIL_SUBEVENTS) {
    if (!isMine(type))
        return;
    stopListening();
    reportCompletion(false, false);
}
