package com.tandorix.common;

/**
 * What only the device does, behind small interfaces: the activity installs the Android
 * adapters (android/adapters/), a desktop test its stand-ins. Until then each answers as a
 * device without that facility would.
 */
public final class Platform {
    /** Network state. */
    public interface Connectivity {
        boolean isConnected();
    }

    /** Installed packages. */
    public interface PackageQueries {
        boolean isInstalled(String packageName);

        /** Starts the package's launch activity; false when it has none. */
        boolean launch(String packageName);
    }

    /** Intents the bridge sends out. */
    public interface Intents {
        /** Opens the address with whatever app takes it; false when none does. */
        boolean openUri(String uri);

        /** The system's share chooser with that text. */
        void share(String text);
    }

    /** When this process started. */
    public interface ProcessClock {
        /** Seconds since the epoch. */
        double processStartSeconds();
    }

    /** The app's own splash screen. */
    public interface SplashScreen {
        void remove();
    }

    /** Where log lines go. */
    public interface Log {
        void line(String text);
    }

    private static volatile Connectivity connectivity = () -> false;
    private static volatile PackageQueries packageQueries = new PackageQueries() {
        @Override
        public boolean isInstalled(String packageName) {
            return false;
        }

        @Override
        public boolean launch(String packageName) {
            return false;
        }
    };
    private static volatile Intents intents = new Intents() {
        @Override
        public boolean openUri(String uri) {
            return false;
        }

        @Override
        public void share(String text) {}
    };
    private static volatile ProcessClock processClock = () -> 0;
    private static volatile SplashScreen splashScreen = () -> {};
    private static volatile AdProvider ads = new NoFillAds();
    private static volatile Log log = text -> System.err.println("tandorix: " + text);
    private static volatile String packageName = "";

    private Platform() {}

    public static Connectivity connectivity() { return connectivity; }
    public static PackageQueries packageQueries() { return packageQueries; }
    public static Intents intents() { return intents; }
    public static ProcessClock processClock() { return processClock; }
    public static SplashScreen splashScreen() { return splashScreen; }
    public static AdProvider ads() { return ads; }
    /** This app's own package, whose store page "writeReview" opens. */
    public static String packageName() { return packageName; }

    public static void setConnectivity(Connectivity value) { connectivity = value; }
    public static void setPackageQueries(PackageQueries value) { packageQueries = value; }
    public static void setIntents(Intents value) { intents = value; }
    public static void setProcessClock(ProcessClock value) { processClock = value; }
    public static void setSplashScreen(SplashScreen value) { splashScreen = value; }
    public static void setAds(AdProvider value) { ads = value; }
    public static void setLog(Log value) { log = value; }
    public static void setPackageName(String value) { packageName = value; }

    static void log(String text) {
        log.line(text);
    }
}
