// PlacementAdsHandler: the placement action that asks the ads front end for an interstitial
// ("Ad"), a rewarded video ("VideoAd") or a banner ("Banner") and reports when it is over.
#pragma once

#include "CommonModule/Ads/IAdListener.h"
#include "CommonModule/Placements/PlacementCommonHandler.h"

class PlacementAdsHandler : public PlacementCommonHandler, public IAdListener {
  public:
    static PlacementAdsHandler* create();
    bool init() { return true; }
    ~PlacementAdsHandler() override;

    // An interstitial or video runs only within the placement-ads limit and when one is cached;
    // it resets the screen counter and completes when the ad closes (shown: an interstitial
    // always, a video when it gave its reward) or fails. A banner is
    // requested when one is cached and completes at once, reporting nothing shown: a banner is
    // a strip beside the game, not a popup, so the chain goes on behind it.
    void handlePlacementTask(const std::string& placement, const std::string& action,
                             const Completion& completion, engine::Node* parent) override;
    void detach() override;

    void onAdStarted(ADS_TYPE type) override;
    void onAdClosed(ADS_TYPE type, bool giveReward) override;
    void onAdFailed(ADS_TYPE type, FAIL_SUBEVENTS failEvent) override;

  private:
    void stopListening();

    // Whether a callback is about the ad this handler asked for: the ads front end reports
    // every ad's callbacks to every listener, a banner's late failure included.
    bool isMine(ADS_TYPE type) const { return _listening && type == _requestedType; }

    std::string _placement;
    bool _listening = false;
    ADS_TYPE _requestedType = kInterstitial;
};
