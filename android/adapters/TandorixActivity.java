package com.tandorix.android;

import android.content.ComponentCallbacks2;
import android.os.Build;
import android.os.Bundle;
import android.view.KeyEvent;
import android.window.OnBackInvokedCallback;
import android.window.OnBackInvokedDispatcher;
import com.tandorix.common.Platform;
import org.libsdl.app.SDLActivity;

/**
 * The app's activity: SDL's own, which creates the surface, the OpenGL ES 2 context and the
 * audio, loads the JNI library and runs its SDL_main (the game's loop) on SDL's thread. This
 * class installs the platform adapters first and sends back, on API 33 and later, through the
 * predictive back callback to SDL as the back key.
 */
public class TandorixActivity extends SDLActivity {
    private PredictiveBack predictiveBack;

    @Override
    protected String[] getLibraries() {
        // SDL, SDL_image and SDL_mixer are linked into the JNI library; its SDL_main is the entry.
        return new String[] {"tandorix_jni"};
    }

    @Override
    protected void onCreate(Bundle state) {
        // Before SDL loads the library: the game's first bridge messages may come at once.
        Platform.setConnectivity(new AndroidConnectivity(this));
        Platform.setPackageQueries(new AndroidPackageQueries(this));
        Platform.setIntents(new AndroidIntents(this));
        Platform.setProcessClock(new AndroidProcessClock());
        Platform.setLog(new AndroidLog());
        Platform.setPackageName(getPackageName());
        super.onCreate(state);
        if (Build.VERSION.SDK_INT >= 33) {
            predictiveBack = new PredictiveBack(this);
        }
    }

    @Override
    public void onTrimMemory(int level) {
        super.onTrimMemory(level);
        // SDL passes on onLowMemory only; running low is already worth dropping unused pictures.
        if (level >= ComponentCallbacks2.TRIM_MEMORY_RUNNING_LOW && !SDLActivity.mBrokenLibraries) {
            SDLActivity.nativeLowMemory();
        }
    }

    @Override
    protected void onDestroy() {
        if (predictiveBack != null) {
            predictiveBack.unregister();
            predictiveBack = null;
        }
        super.onDestroy();
    }

    /**
     * Back from API 33 on: with the manifest's enableOnBackInvokedCallback the system no longer
     * sends the back key, so the callback presses and releases it for SDL (SDLK_AC_BACK), and the
     * game decides. A class of its own, so that older systems never load the callback's types.
     */
    private static final class PredictiveBack {
        private final TandorixActivity activity;
        private final OnBackInvokedCallback callback;

        PredictiveBack(TandorixActivity activity) {
            this.activity = activity;
            this.callback = () -> {
                if (SDLActivity.mBrokenLibraries) {
                    activity.finish();
                    return;
                }
                SDLActivity.onNativeKeyDown(KeyEvent.KEYCODE_BACK);
                SDLActivity.onNativeKeyUp(KeyEvent.KEYCODE_BACK);
            };
            activity.getOnBackInvokedDispatcher().registerOnBackInvokedCallback(
                    OnBackInvokedDispatcher.PRIORITY_DEFAULT, callback);
        }

        void unregister() {
            activity.getOnBackInvokedDispatcher().unregisterOnBackInvokedCallback(callback);
        }
    }
}
