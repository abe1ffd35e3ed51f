package com.tandorix.jnitest;

import com.tandorix.common.BridgeNames;
import com.tandorix.common.NativeCore;
import com.tandorix.common.PlatformBridge;

/**
 * The library loads without the test-only NativeDiagnostics class (this program's class path
 * leaves it out, as an app's shrinker would), and a receiver's reply without a payload crosses
 * to the native side instead of throwing.
 */
public final class PlatformBridgeReplyTest {
    private PlatformBridgeReplyTest() {}

    public static void main(String[] args) {
        try {
            Class.forName("com.tandorix.common.NativeDiagnostics");
            System.out.println("FAILED NativeDiagnostics is on the class path of this test");
            System.exit(1);
        } catch (ClassNotFoundException expected) {
            // as in an app without it
        }
        try {
            NativeCore.load();
        } catch (UnsatisfiedLinkError e) {
            System.out.println("FAILED the library does not load without NativeDiagnostics: " + e);
            System.exit(1);
        }
        try {
            // The core is not started: the native side drops the callback, as after a stop.
            PlatformBridge.reply(BridgeNames.Callbacks.GET_GAME_LOAD_START_TIME, null);
        } catch (RuntimeException e) {
            System.out.println("FAILED a reply without a payload throws: " + e);
            System.exit(1);
        }
        System.out.println("a reply without a payload crosses");
    }
}
