package com.tandorix.common;

import java.util.ArrayList;
import java.util.List;
import org.json.JSONArray;
import org.json.JSONException;
import org.json.JSONObject;

/** The ads module: hands requests to the maker's {@link AdProvider} and reports its answers. */
final class AdsReceiver implements BridgeReceiver {
    static final int VIDEO = 0;
    static final int INTERSTITIAL = 1;
    static final int BANNER = 2;

    /** Reports what the provider says, as the native ads front end expects it. */
    private final AdEvents events = new AdEvents() {
        @Override
        public void started(int adType) {
            send(BridgeNames.Callbacks.AD_STARTED_CALLBACK, BridgeNames.Keys.AD_TYPE, adType);
        }

        @Override
        public void closed(int adType, boolean giveReward, String network) {
            JSONObject reply = new JSONObject();
            try {
                reply.put(BridgeNames.Keys.AD_TYPE, adType);
                reply.put(BridgeNames.Keys.GIVE_REWARD, giveReward);
                reply.put(BridgeNames.Keys.NETWORK_NAME, network == null ? "" : network);
            } catch (JSONException e) {
                Platform.log("AdsReceiver: " + e.getMessage());
            }
            PlatformBridge.reply(BridgeNames.Callbacks.AD_CLOSED_CALLBACK, reply);
        }

        @Override
        public void failed(int adType, int failEvent) {
            JSONObject reply = new JSONObject();
            try {
                reply.put(BridgeNames.Keys.AD_TYPE, adType);
                reply.put(BridgeNames.Keys.FAIL_EVENT, failEvent);
            } catch (JSONException e) {
                Platform.log("AdsReceiver: " + e.getMessage());
            }
            PlatformBridge.reply(BridgeNames.Callbacks.AD_FAILED_CALLBACK, reply);
        }

        @Override
        public void cacheChanged() {
            PlatformBridge.reply(BridgeNames.Callbacks.SET_ADS_CACHE_STATUS, cacheStatus());
        }
    };

    @Override
    public void receive(String method, JSONObject parameters) {
        String network = parameters.optString(BridgeNames.Keys.NETWORK, "");
        AdProvider ads = Platform.ads();
        switch (method) {
            case BridgeNames.Messages.INIT_SDKS:
                ads.initialize(networks(parameters.optJSONArray(BridgeNames.Keys.ACTIVE_NETWORKS)),
                        events);
                break;
            case BridgeNames.Messages.UPDATE_ADS_CACHE_STATUS:
                events.cacheChanged();
                break;
            case BridgeNames.Messages.SHOW_VIDEO_AD:
                ads.show(VIDEO, network, events);
                break;
            case BridgeNames.Messages.SHOW_INTERSTITIAL_AD:
                ads.show(INTERSTITIAL, network, events);
                break;
            case BridgeNames.Messages.SHOW_BANNER_AD:
                ads.show(BANNER, network, events);
                break;
            case BridgeNames.Messages.HIDE_BANNER_AD:
                ads.hideBanner(network);
                if (parameters.optBoolean(BridgeNames.Keys.REFRESH_BANNER, false))
                    events.cacheChanged();
                break;
            case BridgeNames.Messages.WRITE_REVIEW:
                StorePages.openAppPage(Platform.packageName());
                break;
            case BridgeNames.Messages.SHARE:
                Platform.intents().share(parameters.optString(BridgeNames.Keys.SHARE, ""));
                break;
            default:
                Platform.log("AdsReceiver: unknown message " + method);
        }
    }

    /** Every known network's status under its keys; a provider knows nothing of the keys. */
    JSONObject cacheStatus() {
        AdProvider ads = Platform.ads();
        JSONObject status = new JSONObject();
        try {
            for (String[] keys : BridgeNames.AD_NETWORKS) {
                String network = keys[0];
                status.put(keys[1], ads.isCached(network, INTERSTITIAL));
                if (keys[2] != null)
                    status.put(keys[2], ads.isCached(network, VIDEO));
                if (keys[3] != null) {
                    double[] size = ads.bannerSize(network);
                    JSONObject banner = new JSONObject();
                    banner.put(BridgeNames.Keys.CACHED, ads.isCached(network, BANNER));
                    banner.put(BridgeNames.Keys.WIDTH, size != null && size.length == 2 ? size[0] : 0);
                    banner.put(BridgeNames.Keys.HEIGHT, size != null && size.length == 2 ? size[1] : 0);
                    status.put(keys[3], banner);
                }
            }
        } catch (JSONException e) {
            Platform.log("AdsReceiver: cache status: " + e.getMessage());
        }
        return status;
    }

    private static void send(String callback, String key, int value) {
        JSONObject reply = new JSONObject();
        try {
            reply.put(key, value);
        } catch (JSONException e) {
            Platform.log("AdsReceiver: " + e.getMessage());
        }
        PlatformBridge.reply(callback, reply);
    }

    private static List<String> networks(JSONArray names) {
        List<String> result = new ArrayList<>();
        if (names == null)
            return result;
        for (int i = 0; i < names.length(); i++)
            result.add(names.optString(i, ""));
        return result;
    }
}
