package com.tandorix.common;

import org.json.JSONException;
import org.json.JSONObject;

/** The game module: the splash screen and the process start time. */
final class GameReceiver implements BridgeReceiver {
    @Override
    public void receive(String method, JSONObject parameters) {
        if (BridgeNames.Messages.REMOVE_SPLASH_SCREEN.equals(method)) {
            Platform.splashScreen().remove();
        } else if (BridgeNames.Messages.GET_GAME_LOAD_START_TIME.equals(method)) {
            JSONObject reply = new JSONObject();
            try {
                reply.put(BridgeNames.Keys.GAME_LOAD_START_TIME,
                        Platform.processClock().processStartSeconds());
            } catch (JSONException e) {
                Platform.log("GameReceiver: the start time is not a number");
            }
            PlatformBridge.reply(BridgeNames.Callbacks.GET_GAME_LOAD_START_TIME, reply);
        } else {
            Platform.log("GameReceiver: unknown message " + method);
        }
    }
}
