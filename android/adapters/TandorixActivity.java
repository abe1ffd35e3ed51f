package com.tandorix.android;

import android.app.Activity;
import android.content.ComponentCallbacks2;
import android.os.Bundle;
import android.util.DisplayMetrics;
import android.view.Choreographer;
import android.view.KeyEvent;
import com.tandorix.common.NativeCore;
import com.tandorix.common.Platform;
import java.io.File;
import java.io.IOException;

/**
 * The activity around the core: installs the adapters, starts the core with the data folder
 * and the unpacked resource root, drives one frame per display frame and passes on the
 * lifecycle. A device build puts SDL's activity and window under this (see docs/android.md).
 */
public class TandorixActivity extends Activity implements Choreographer.FrameCallback {
    private boolean running;

    @Override
    protected void onCreate(Bundle state) {
        super.onCreate(state);
        Platform.setConnectivity(new AndroidConnectivity(this));
        Platform.setPackageQueries(new AndroidPackageQueries(this));
        Platform.setIntents(new AndroidIntents(this));
        Platform.setProcessClock(new AndroidProcessClock());
        Platform.setLog(new AndroidLog());
        Platform.setPackageName(getPackageName());
        NativeCore.load();
        DisplayMetrics metrics = getResources().getDisplayMetrics();
        try {
            File resources = AssetFolder.unpack(getAssets(), "", new File(getFilesDir(), "resources"),
                    getPackageManager().getPackageInfo(getPackageName(), 0).versionName);
            running = NativeCore.start(getFilesDir().getAbsolutePath(), resources.getAbsolutePath(),
                    metrics.widthPixels, metrics.heightPixels);
        } catch (IOException | android.content.pm.PackageManager.NameNotFoundException e) {
            android.util.Log.e("tandorix", "the resources could not be unpacked", e);
            running = false;
        }
    }

    @Override
    public void doFrame(long frameTimeNanos) {
        if (running && NativeCore.step(1))
            Choreographer.getInstance().postFrameCallback(this);
    }

    @Override
    protected void onResume() {
        super.onResume();
        NativeCore.resume();
        Choreographer.getInstance().postFrameCallback(this);
    }

    @Override
    protected void onPause() {
        Choreographer.getInstance().removeFrameCallback(this);
        NativeCore.pause();
        super.onPause();
    }

    @Override
    public boolean onKeyUp(int keyCode, KeyEvent event) {
        if (keyCode == KeyEvent.KEYCODE_BACK) {
            NativeCore.backKey();
            return true;
        }
        return super.onKeyUp(keyCode, event);
    }

    @Override
    public void onTrimMemory(int level) {
        super.onTrimMemory(level);
        if (level >= ComponentCallbacks2.TRIM_MEMORY_RUNNING_LOW)
            NativeCore.lowMemory();
    }

    @Override
    protected void onDestroy() {
        if (isFinishing()) {
            running = false;
            NativeCore.stop();
        }
        super.onDestroy();
    }
}
