package com.tandorix.common;

import org.json.JSONException;
import org.json.JSONObject;

/** Installation detection: whether a promoted app is installed, and opening it. */
final class InstallationReceiver implements BridgeReceiver {
    @Override
    public void receive(String method, JSONObject parameters) {
        String packageName = parameters.optString(BridgeNames.Keys.PACKAGE_NAME, "");
        if (BridgeNames.Messages.IS_GAME_INSTALLED.equals(method)) {
            JSONObject reply = new JSONObject();
            try {
                reply.put(BridgeNames.Keys.IS_INSTALLED,
                        !packageName.isEmpty() && Platform.packageQueries().isInstalled(packageName));
                reply.put(BridgeNames.Keys.PACKAGE_NAME, packageName);
            } catch (JSONException e) {
                Platform.log("InstallationReceiver: " + e.getMessage());
            }
            PlatformBridge.reply(BridgeNames.Callbacks.IS_GAME_INSTALLED_STATUS, reply);
        } else if (BridgeNames.Messages.LAUNCH_APP.equals(method)) {
            if (packageName.isEmpty())
                return;
            // Its launch intent when it has one, else its store page.
            if (!Platform.packageQueries().launch(packageName))
                StorePages.openAppPage(packageName);
        } else {
            Platform.log("InstallationReceiver: unknown message " + method);
        }
    }
}
