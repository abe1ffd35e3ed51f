package com.tandorix.common;

import java.util.List;

/** The ads of an app without an ad SDK: nothing is ever ready, every request fails "no fill". */
public class NoFillAds implements AdProvider {
    /** The failure code for "no ad to show". */
    public static final int NO_FILL = 1;

    @Override
    public void initialize(List<String> activeNetworks, AdEvents events) {
        events.cacheChanged();
    }

    @Override
    public boolean isCached(String network, int adType) {
        return false;
    }

    @Override
    public double[] bannerSize(String network) {
        return new double[] {0, 0};
    }

    @Override
    public void show(int adType, String network, AdEvents events) {
        events.failed(adType, NO_FILL);
    }

    @Override
    public void hideBanner(String network) {}
}
