// IAdListener: what the ads front end tells its listeners once the platform side has reported
// on an ad it was asked to show.
#pragma once

class IAdListener {
  public:
    // 0 rewarded video, 1 interstitial, 2 banner.
    using ADS_TYPE = unsigned int;
    // Passed through from the platform side; the native side itself only reports 0.
    using FAIL_SUBEVENTS = unsigned int;

    static constexpr ADS_TYPE kVideo = 0;
    static constexpr ADS_TYPE kInterstitial = 1;
    static constexpr ADS_TYPE kBanner = 2;

    virtual ~IAdListener() = default;
    virtual void onAdStarted(ADS_TYPE type) = 0;
    virtual void onAdClosed(ADS_TYPE type, bool giveReward) = 0;
    virtual void onAdFailed(ADS_TYPE type, FAIL_SUBEVENTS failEvent) = 0;
};
