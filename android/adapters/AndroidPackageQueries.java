package com.tandorix.android;

import android.content.Context;
import android.content.Intent;
import android.content.pm.PackageManager;
import com.tandorix.common.Platform;

/**
 * Installed apps from PackageManager. From Android 11 on, another app is visible only when the
 * manifest names it in <queries> (see docs/android.md).
 */
public final class AndroidPackageQueries implements Platform.PackageQueries {
    private final Context context;

    public AndroidPackageQueries(Context context) {
        this.context = context.getApplicationContext();
    }

    @Override
    public boolean isInstalled(String packageName) {
        try {
            context.getPackageManager().getPackageInfo(packageName, 0);
            return true;
        } catch (PackageManager.NameNotFoundException e) {
            return false;
        }
    }

    @Override
    public boolean launch(String packageName) {
        Intent intent = context.getPackageManager().getLaunchIntentForPackage(packageName);
        if (intent == null)
            return false;
        intent.addFlags(Intent.FLAG_ACTIVITY_NEW_TASK);
        context.startActivity(intent);
        return true;
    }
}
