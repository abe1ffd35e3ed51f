package com.tandorix.common;

/** Store pages: the store app's market:// link first, the web page when no store app takes it. */
public final class StorePages {
    static final String MARKET_PREFIX = "market://details?id=";
    static final String WEB_PREFIX = "https://play.google.com/store/apps/details?id=";

    private StorePages() {}

    /** True when the store app or a browser took the page. */
    public static boolean openAppPage(String packageName) {
        return Platform.intents().openUri(MARKET_PREFIX + packageName)
                || Platform.intents().openUri(WEB_PREFIX + packageName);
    }
}
