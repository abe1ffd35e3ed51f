package com.tandorix.common;

/** Direct calls the native side makes into common platform services. */
public final class CommonModuleUtils {
    private CommonModuleUtils() {}

    /** Called by the native side ("()Z"); answers at once with the current state. */
    public static boolean isConnectedToInternet() {
        return Platform.connectivity().isConnected();
    }
}
