package com.tandorix.android;

import android.os.Process;
import android.os.SystemClock;
import com.tandorix.common.Platform;

/** When this process started (API 24+), as seconds since the epoch. */
public final class AndroidProcessClock implements Platform.ProcessClock {
    @Override
    public double processStartSeconds() {
        long sinceStartMillis = SystemClock.elapsedRealtime() - Process.getStartElapsedRealtime();
        return (System.currentTimeMillis() - sinceStartMillis) / 1000.0;
    }
}
