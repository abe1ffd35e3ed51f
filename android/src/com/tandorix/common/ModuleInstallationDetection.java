package com.tandorix.common;

/** The installation-detection module's start-up hook, called before the first query. */
public final class ModuleInstallationDetection {
    private static volatile boolean initialized;

    private ModuleInstallationDetection() {}

    /** Called by the native side ("()V", static) once during start-up. */
    public static void initialize() {
        initialized = true;
    }

    public static boolean isInitialized() {
        return initialized;
    }
}
