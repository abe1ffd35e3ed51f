package com.tandorix.jnitest;

import com.tandorix.common.BridgeNames;
import com.tandorix.common.NativeCore;
import com.tandorix.common.PlatformBridge;

/** A receiver's reply without a payload crosses to the native side instead of throwing. */
public final class PlatformBridgeReplyTest {
    private PlatformBridgeReplyTest() {}

    public static void main(String[] args) {
        NativeCore.load();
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
