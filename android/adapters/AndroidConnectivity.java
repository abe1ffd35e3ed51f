package com.tandorix.android;

import android.content.Context;
import android.net.ConnectivityManager;
import android.net.Network;
import android.net.NetworkCapabilities;
import com.tandorix.common.Platform;

/** Network state from ConnectivityManager (API 23+): an active network that reaches the internet. */
public final class AndroidConnectivity implements Platform.Connectivity {
    private final ConnectivityManager manager;

    public AndroidConnectivity(Context context) {
        manager = (ConnectivityManager) context.getSystemService(Context.CONNECTIVITY_SERVICE);
    }

    @Override
    public boolean isConnected() {
        if (manager == null)
            return false;
        Network network = manager.getActiveNetwork();
        NetworkCapabilities capabilities =
                network == null ? null : manager.getNetworkCapabilities(network);
        return capabilities != null
                && capabilities.hasCapability(NetworkCapabilities.NET_CAPABILITY_INTERNET);
    }
}
