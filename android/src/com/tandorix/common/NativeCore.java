package com.tandorix.common;

/**
 * The native core's one entry from the platform side: replies to the game's messages. The game
 * itself runs in SDL's activity (SDL_main in the library); see docs/android.md.
 */
public final class NativeCore {
    public static final String LIBRARY = "tandorix_jni";

    private NativeCore() {}

    /** Loads the library where SDL's activity does not (a JVM test); once, before anything else. */
    public static void load() {
        System.loadLibrary(LIBRARY);
    }

    /** A bridge callback; any thread. Delivered on the game's thread at its next frame. */
    public static native void callback(String name, String payloadJson);
}
