package com.tandorix.common;

/**
 * Test-only: what a JVM test asks of the device loop (the library registers these natives when
 * the class is there). Questions are answered on the game's thread between two frames.
 */
public final class NativeDiagnostics {
    private NativeDiagnostics() {}

    /** Runs SDL_main on this thread, as SDL's activity does on its main thread; its exit status. */
    public static native int runMain(String[] args);

    /** With --gated-frames: lets that many frames run and returns once they have. */
    public static native boolean stepFrames(int frames);

    /** Waits until a run's loop has started. */
    public static native void waitForLoop();

    public static native boolean isRunning();

    /** The kernel's id of the thread the running loop is on (gettid). */
    public static native long loopThreadId();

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

    /** A finger event as SDL's Android port queues it: phase 0 down, 1 motion, 2 up; x, y in 0..1. */
    public static native boolean pushFinger(int phase, long finger, float x, float y);

    /** The back key (SDLK_AC_BACK) pressed or released. */
    public static native boolean pushBackKey(boolean down);

    /** An SDL event by name: SDL_APP_*, SDL_RENDER_DEVICE_RESET, SDL_QUIT. */
    public static native boolean pushEvent(String name);

    /** JSON of the running scene and where to touch next (see DeviceDiagnostics.cpp). */
    public static native String sceneState();

    /** Runs one more frame and writes it as a PNG before it is shown. */
    public static native boolean screenshotNextFrame(String path);
}
