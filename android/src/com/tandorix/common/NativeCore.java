package com.tandorix.common;

/**
 * The native core's lifecycle as an activity drives it. The core runs on an engine thread of
 * its own; each call here is handed to that thread and returns when it is done there.
 */
public final class NativeCore {
    public static final String LIBRARY = "tandorix_jni";

    private NativeCore() {}

    /** Loads the library; call once, before anything else here. */
    public static void load() {
        System.loadLibrary(LIBRARY);
    }

    /**
     * Starts the game: dataFolder is the writable folder (getFilesDir()), resourceRoot the
     * packaged assets of the chosen resolution class, width and height the surface in pixels.
     * Once per process; false when it did not start.
     */
    public static native boolean start(String dataFolder, String resourceRoot, int width, int height);

    /** Runs that many frames (each 1/60 s of game time). */
    public static native boolean step(int frames);

    /** onPause: the game's background event. */
    public static native boolean pause();

    /** onResume: the game's foreground event. */
    public static native boolean resume();

    /** The device back key, pressed and released. */
    public static native boolean backKey();

    /** onTrimMemory / onLowMemory: unused textures and sprite frames are dropped. */
    public static native boolean lowMemory();

    /** onDestroy: orderly shutdown; no message and no callback after it returns. */
    public static native void stop();

    /** A bridge callback; any thread. Delivered on the engine thread at its next frame. */
    public static native void callback(String name, String payloadJson);
}
