package com.tandorix.common;

import java.util.Map;
import java.util.concurrent.ConcurrentHashMap;
import org.json.JSONException;
import org.json.JSONObject;

/**
 * The one entry the native side sends every message to, and the way back: receivers answer
 * with {@link #reply}, which the native side queues onto its engine thread.
 */
public final class PlatformBridge {
    private static final Map<String, BridgeReceiver> receivers = new ConcurrentHashMap<>();

    static {
        receivers.put(BridgeNames.Groups.NDK_RECEIVER_GAME, new GameReceiver());
        receivers.put(BridgeNames.Groups.NDK_RECEIVER_ADS_MODULE, new AdsReceiver());
        receivers.put(
                BridgeNames.Groups.NDK_RECEIVER_INS_DETECTION_MODULE, new InstallationReceiver());
    }

    private PlatformBridge() {}

    /** Called by the native side (JniBridgeTransport) on its engine thread. */
    public static void receive(String group, String method, String parametersJson) {
        BridgeReceiver receiver = receivers.get(group);
        if (receiver == null) {
            Platform.log("PlatformBridge: no receiver for group " + group + " (" + method + ")");
            return;
        }
        JSONObject parameters;
        try {
            parameters = new JSONObject(parametersJson);
        } catch (JSONException e) {
            Platform.log("PlatformBridge: " + method + ": parameters are not a JSON object");
            parameters = new JSONObject();
        }
        receiver.receive(method, parameters);
    }

    /**
     * Any thread: the native side delivers the callback on its engine thread, later. A null
     * payload crosses as an empty dictionary.
     */
    public static void reply(String callback, JSONObject payload) {
        NativeCore.callback(callback, payload == null ? "{}" : payload.toString());
    }

    /** The receiver of a group, or null. */
    public static BridgeReceiver receiver(String group) {
        return receivers.get(group);
    }

    /** Replaces the receiver of a group (a maker's own module, or a test's stand-in). */
    public static void setReceiver(String group, BridgeReceiver receiver) {
        receivers.put(group, receiver);
    }
}
