package com.tandorix.common;

import java.util.List;

/**
 * Where a maker plugs in an ad SDK. Ad types: 0 video, 1 interstitial, 2 banner; network names
 * are the lower-case names of the server's configuration. Calls come on the engine thread.
 */
public interface AdProvider {
    /** The networks the game uses; report {@link AdEvents#cacheChanged} when fill is known. */
    void initialize(List<String> activeNetworks, AdEvents events);

    boolean isCached(String network, int adType);

    /** Width and height of the network's banner; zero when it has none. */
    double[] bannerSize(String network);

    /** Must end in events.started, events.closed or events.failed, now or later. */
    void show(int adType, String network, AdEvents events);

    void hideBanner(String network);
}
