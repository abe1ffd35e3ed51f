package com.tandorix.common;

/** Questions to the running core, for tests and bug reports; each is answered on the engine thread. */
public final class NativeDiagnostics {
    private NativeDiagnostics() {}

    public static native boolean isMainMenuShown();

    /** The "gameLoadStartTime" the game factory received. */
    public static native double gameLoadStartTime();

    /** How often the game dispatched that event (the background and foreground events). */
    public static native int eventCount(String event);

    /** {"count", "reply", "onEngineThread"} of what the game got under that callback name. */
    public static native String lastCallback(String name);

    /** Sends a message through the bridge as the game does. */
    public static native boolean send(String group, String method, String parametersJson);

    /** {"result", "exceptionPending"} of the game's setupPlatformModule with those arguments. */
    public static native String setupPlatformModule(String classPath, String method, boolean isStatic);

    /** The ads front end's video request, as a placement makes it. */
    public static native boolean requestVideoAd();
}
