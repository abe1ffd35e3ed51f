package com.tandorix.common;

/**
 * The ads module's start-up hook. The native side calls {@link #initialize} on an instance it
 * makes without running a constructor, so the method touches static state only.
 */
public class ModuleAds {
    private static volatile boolean initialized;
    private static volatile boolean constructorRanForInitialize;

    /** Set by the constructor, so a caller can tell whether one ran. */
    private final boolean constructed;

    public ModuleAds() {
        constructed = true;
    }

    /** Called by the native side ("()V", instance method) once during start-up. */
    public void initialize() {
        constructorRanForInitialize = constructed;
        initialized = true;
    }

    public static boolean isInitialized() {
        return initialized;
    }

    /** Whether the instance {@link #initialize} ran on had been constructed (it should not be). */
    public static boolean constructorRanForInitialize() {
        return constructorRanForInitialize;
    }
}
