package com.tandorix.android;

import android.util.Log;
import com.tandorix.common.Platform;

/** The platform side's log lines in logcat under the tag "tandorix". */
public final class AndroidLog implements Platform.Log {
    @Override
    public void line(String text) {
        Log.i("tandorix", text);
    }
}
