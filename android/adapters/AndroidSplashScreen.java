package com.tandorix.android;

import android.app.Activity;
import android.view.View;
import android.view.ViewGroup;
import com.tandorix.common.Platform;

/** The activity's own splash view, taken down on the UI thread. */
public final class AndroidSplashScreen implements Platform.SplashScreen {
    private final Activity activity;
    private final View splash;

    public AndroidSplashScreen(Activity activity, View splash) {
        this.activity = activity;
        this.splash = splash;
    }

    @Override
    public void remove() {
        activity.runOnUiThread(() -> {
            if (splash.getParent() instanceof ViewGroup)
                ((ViewGroup) splash.getParent()).removeView(splash);
        });
    }
}
