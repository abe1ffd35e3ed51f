package com.tandorix.common;

import org.json.JSONObject;

/** One receiver group of the platform side: it answers the messages sent to that group. */
public interface BridgeReceiver {
    /** Called on the engine's thread; anything slow or UI-bound is handed off by the adapter. */
    void receive(String method, JSONObject parameters);
}
