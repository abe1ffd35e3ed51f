package com.tandorix.jnitest;

import com.tandorix.common.AdEvents;
import com.tandorix.common.BridgeNames;
import com.tandorix.common.BridgeReceiver;
import com.tandorix.common.ModuleAds;
import com.tandorix.common.ModuleInstallationDetection;
import com.tandorix.common.NativeCore;
import com.tandorix.common.NativeDiagnostics;
import com.tandorix.common.NoFillAds;
import com.tandorix.common.Platform;
import com.tandorix.common.PlatformBridge;
import java.io.File;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Collections;
import java.util.Comparator;
import java.util.List;
import java.util.Set;
import java.util.stream.Stream;
import org.json.JSONException;
import org.json.JSONObject;

/**
 * Drives the real core through real JNI: the library loaded with System.loadLibrary, the real
 * Java receivers behind recording stand-ins of what only a device does.
 * Usage: JniBridgeTest <resource root>. Exit status 0 when every check holds.
 */
public final class JniBridgeTest {
    private static final String ENGINE_THREAD = "tandorix-main";
    // Outside the basic plane too, where modified UTF-8 and UTF-8 differ.
    private static final String NON_ASCII_PACKAGE = "com.beispiel.spiel_äöü_ß_日本_😀";
    private static final String NON_ASCII_SHARE = "Teilen: Puzzles für Kinder 🧩 — «Тандорикс»";
    private static final double START_TIME = 1700000000.25;

    /** One message as it reached the Java side. */
    record Received(String group, String method, JSONObject parameters, String thread) {}

    private static final List<Received> received = Collections.synchronizedList(new ArrayList<>());
    private static volatile boolean connected;
    private static volatile int connectivityAsked;
    private static volatile int answeredTrue;
    private static volatile int answeredFalse;
    private static volatile boolean splashRemoved;
    private static final List<String> shared = Collections.synchronizedList(new ArrayList<>());
    private static final List<String> opened = Collections.synchronizedList(new ArrayList<>());
    private static final List<String> showRequests = Collections.synchronizedList(new ArrayList<>());
    private static int failures;

    private JniBridgeTest() {}

    public static void main(String[] args) throws Exception {
        if (args.length != 1) {
            System.err.println("usage: JniBridgeTest <resource root>");
            System.exit(2);
        }
        Path data = Files.createTempDirectory("tandorix-jni-");
        try {
            installStandIns();
            run(args[0], data);
        } finally {
            deleteTree(data);
        }
        if (failures > 0) {
            System.err.println("JniBridgeTest: " + failures + " check(s) failed");
            System.exit(1);
        }
        System.out.println("JniBridgeTest: all checks passed");
    }

    private static void run(String resourceRoot, Path data) throws Exception {
        NativeCore.load();
        check(NativeCore.start(data.toString(), resourceRoot, 1280, 720), "the core starts");

        // Start-up, offline: the packaged configuration carries it to the main menu.
        int frames = 0;
        while (!NativeDiagnostics.isMainMenuShown() && frames < 3600) {
            NativeCore.step(60);
            frames += 60;
        }
        check(NativeDiagnostics.isMainMenuShown(), "start-up reaches the main menu (" + frames + " frames)");
        check(splashRemoved && arrived(BridgeNames.Messages.REMOVE_SPLASH_SCREEN) != null,
                "removeSplashScreen arrives");
        Received startTime = arrived(BridgeNames.Messages.GET_GAME_LOAD_START_TIME);
        check(startTime != null && startTime.group().equals(BridgeNames.Groups.NDK_RECEIVER_GAME),
                "getGameLoadStartTime arrives in the game group");
        check(NativeDiagnostics.gameLoadStartTime() == START_TIME,
                "the start time reaches the game factory: " + NativeDiagnostics.gameLoadStartTime());
        JSONObject startReply = callback(BridgeNames.Callbacks.GET_GAME_LOAD_START_TIME);
        check(startReply.optBoolean("onEngineThread", false), "the reply is delivered on the engine thread");
        for (Received message : snapshot())
            check(message.thread().equals(ENGINE_THREAD),
                    message.method() + " reaches Java on the engine thread (" + message.thread() + ")");

        // Direct calls: static and instance initialize, the instance made without a constructor.
        check(ModuleAds.isInitialized() && !ModuleAds.constructorRanForInitialize(),
                "ModuleAds.initialize ran on an instance no constructor ran for");
        check(ModuleInstallationDetection.isInitialized(), "ModuleInstallationDetection.initialize ran");
        String common = "com/tandorix/common/";
        Object[][] setups = {
            {common + "NoSuchClass", "initialize", false, false},
            {common + "ModuleAds", "noSuchMethod", false, false},
            {common + "ModuleAds", "initialize", true, true},  // static lookup of an instance method
            {common + "ModuleInstallationDetection", "noSuchMethod", true, true},
            {common + "ModuleInstallationDetection", "initialize", false, false},
            {"", "initialize", true, false},
        };
        for (Object[] setup : setups) {
            JSONObject answer = new JSONObject(NativeDiagnostics.setupPlatformModule(
                    (String) setup[0], (String) setup[1], (Boolean) setup[2]));
            String what = "setupPlatformModule(" + setup[0] + ", " + setup[1] + ", " + setup[2] + ")";
            check(answer.optBoolean("result") == (Boolean) setup[3], what + " gives " + setup[3]);
            check(!answer.optBoolean("exceptionPending", true), what + " leaves no exception pending");
        }

        // Connectivity: answered false so far; the ads start-up waits for a connection.
        check(connectivityAsked > 0 && answeredFalse > 0 && answeredTrue == 0,
                "isConnectedToInternet is asked and answered false");
        check(arrived(BridgeNames.Messages.INIT_SDKS) == null, "no initSDKs while offline");
        connected = true;
        // The ads start-up retries every 5 s of game time.
        for (int waited = 0; arrived(BridgeNames.Messages.INIT_SDKS) == null && waited < 6 * 60; waited += 30)
            NativeCore.step(30);
        check(answeredTrue > 0, "isConnectedToInternet is answered true");
        Received init = arrived(BridgeNames.Messages.INIT_SDKS);
        check(init != null && init.group().equals(BridgeNames.Groups.NDK_RECEIVER_ADS_MODULE),
                "initSDKs arrives once connected");
        check(init != null && init.parameters().optJSONArray(BridgeNames.Keys.ACTIVE_NETWORKS) != null,
                "initSDKs carries the active networks");
        NativeCore.step(2);
        check(callback(BridgeNames.Callbacks.SET_ADS_CACHE_STATUS).optInt("count") >= 1,
                "the cache status reaches the ads front end");

        // An ads show request and its failure callback, through the game's ads front end.
        check(NativeDiagnostics.requestVideoAd(), "a video is requested");
        NativeCore.step(3);
        check(showRequests.contains("0:admob"), "showVideoAd reaches the ad provider for admob: " + showRequests);
        JSONObject failed = callback(BridgeNames.Callbacks.AD_FAILED_CALLBACK);
        JSONObject failedReply = failed.optJSONObject("reply");
        check(failed.optInt("count") == 1 && failedReply != null
                        && failedReply.optInt(BridgeNames.Keys.AD_TYPE, -1) == 0
                        && failedReply.optInt(BridgeNames.Keys.FAIL_EVENT, -1) == NoFillAds.NO_FILL,
                "the no-fill failure reaches the game: " + failed);
        check(failed.optBoolean("onEngineThread", false), "the failure is delivered on the engine thread");

        // Installation detection both ways with non-ASCII text, answered from another Java thread.
        JSONObject query = new JSONObject().put(BridgeNames.Keys.PACKAGE_NAME, NON_ASCII_PACKAGE);
        check(NativeDiagnostics.send(BridgeNames.Groups.NDK_RECEIVER_INS_DETECTION_MODULE,
                        BridgeNames.Messages.IS_GAME_INSTALLED, query.toString()),
                "isGameInstalled is sent");
        Received asked = arrived(BridgeNames.Messages.IS_GAME_INSTALLED, NON_ASCII_PACKAGE);
        check(asked != null, "isGameInstalled arrives with the package name intact");
        NativeCore.step(2);
        JSONObject status = callback(BridgeNames.Callbacks.IS_GAME_INSTALLED_STATUS);
        JSONObject statusReply = status.optJSONObject("reply");
        check(statusReply != null
                        && NON_ASCII_PACKAGE.equals(statusReply.optString(BridgeNames.Keys.PACKAGE_NAME))
                        && statusReply.optBoolean(BridgeNames.Keys.IS_INSTALLED, false),
                "isGameInstalledStatus comes back with the package name intact: " + status);
        check(status.optBoolean("onEngineThread", false),
                "a reply from another Java thread is delivered on the engine thread");
        NativeDiagnostics.send(BridgeNames.Groups.NDK_RECEIVER_ADS_MODULE, BridgeNames.Messages.SHARE,
                new JSONObject().put(BridgeNames.Keys.SHARE, NON_ASCII_SHARE).toString());
        check(shared.contains(NON_ASCII_SHARE), "share arrives with its text intact: " + shared);
        // A lone surrogate is no character: it crosses as U+FFFD, not as broken bytes.
        NativeDiagnostics.send(BridgeNames.Groups.NDK_RECEIVER_ADS_MODULE, BridgeNames.Messages.SHARE,
                new JSONObject().put(BridgeNames.Keys.SHARE, "a\uD800b").toString());
        check(shared.contains("a\uFFFDb"), "a lone surrogate arrives as U+FFFD: " + shared);

        // Store pages: the market link first, the web page when nothing takes it.
        opened.clear();
        NativeDiagnostics.send(BridgeNames.Groups.NDK_RECEIVER_INS_DETECTION_MODULE,
                BridgeNames.Messages.LAUNCH_APP,
                new JSONObject().put(BridgeNames.Keys.PACKAGE_NAME, "com.maker.colouring").toString());
        NativeDiagnostics.send(BridgeNames.Groups.NDK_RECEIVER_ADS_MODULE, BridgeNames.Messages.WRITE_REVIEW,
                new JSONObject().put(BridgeNames.Keys.NETWORK, "Review").toString());
        check(opened.equals(List.of("market://details?id=com.maker.colouring",
                        "https://play.google.com/store/apps/details?id=com.maker.colouring",
                        "market://details?id=com.tandorix.puzzle",
                        "https://play.google.com/store/apps/details?id=com.tandorix.puzzle")),
                "launchApp of an app without a launch intent and writeReview open the store pages: " + opened);

        // Lifecycle: background and foreground events, back key, low memory.
        check(NativeCore.pause(), "pause");
        check(NativeDiagnostics.eventCount("APP_COMES_BACKGROUND") == 1, "pause gives the background event");
        check(NativeCore.resume(), "resume");
        NativeCore.step(2);
        check(NativeDiagnostics.eventCount("APP_COMES_FOREGROUND") == 1, "resume gives the foreground event");
        check(NativeCore.backKey() && NativeCore.step(2), "the back key is taken");
        check(NativeCore.lowMemory() && NativeCore.step(2), "low memory purges and the game goes on");

        // Stop: orderly, no thread left, nothing after it.
        int before = received.size();
        NativeCore.stop();
        check(!NativeCore.step(1), "no frame runs after stop");
        NativeCore.callback(BridgeNames.Callbacks.GET_GAME_LOAD_START_TIME, "{}");
        check(received.size() == before, "no message reaches Java after stop");
        check(engineThreadsLeft().isEmpty(), "stop leaves no engine thread running");
        // An activity created anew in the living process starts the game again.
        check(NativeCore.start(data.toString(), resourceRoot, 1280, 720),
              "a second start in the same process starts the game again");
        check(NativeCore.step(2), "the second run's frames run");
        NativeCore.stop();
        List<String> left = engineThreadsLeft();
        check(left.isEmpty(), "the second stop leaves no engine thread running: " + left);
    }

    private static void installStandIns() {
        Platform.setConnectivity(() -> {
            connectivityAsked++;
            boolean answer = connected;
            if (answer)
                answeredTrue++;
            else
                answeredFalse++;
            return answer;
        });
        Platform.setProcessClock(() -> START_TIME);
        Platform.setPackageName("com.tandorix.puzzle");
        Platform.setSplashScreen(() -> splashRemoved = true);
        Platform.setPackageQueries(new Platform.PackageQueries() {
            @Override
            public boolean isInstalled(String packageName) {
                return packageName.equals(NON_ASCII_PACKAGE);
            }

            @Override
            public boolean launch(String packageName) {
                return false;
            }
        });
        Platform.setIntents(new Platform.Intents() {
            // A device without a store app: market links find no taker.
            @Override
            public boolean openUri(String uri) {
                opened.add(uri);
                return !uri.startsWith("market://");
            }

            @Override
            public void share(String text) {
                shared.add(text);
            }
        });
        // Ready for admob video, so the game asks; the default "no fill" then answers.
        Platform.setAds(new NoFillAds() {
            @Override
            public boolean isCached(String network, int adType) {
                return network.equals("admob") && adType == 0;
            }

            @Override
            public void show(int adType, String network, AdEvents events) {
                showRequests.add(adType + ":" + network);
                super.show(adType, network, events);
            }
        });
        for (String group : new String[] {BridgeNames.Groups.NDK_RECEIVER_GAME,
                     BridgeNames.Groups.NDK_RECEIVER_ADS_MODULE,
                     BridgeNames.Groups.NDK_RECEIVER_INS_DETECTION_MODULE}) {
            BridgeReceiver real = PlatformBridge.receiver(group);
            boolean answerElsewhere = group.equals(BridgeNames.Groups.NDK_RECEIVER_INS_DETECTION_MODULE);
            PlatformBridge.setReceiver(group, (method, parameters) -> {
                received.add(new Received(group, method, parameters, Thread.currentThread().getName()));
                if (!answerElsewhere) {
                    real.receive(method, parameters);
                    return;
                }
                // As an SDK would: the answer comes from a thread of its own.
                Thread other = new Thread(() -> real.receive(method, parameters), "sdk-callback");
                other.start();
                try {
                    other.join();
                } catch (InterruptedException e) {
                    Thread.currentThread().interrupt();
                }
            });
        }
    }

    private static List<Received> snapshot() {
        synchronized (received) {
            return new ArrayList<>(received);
        }
    }

    private static Received arrived(String method) {
        for (Received message : snapshot()) {
            if (message.method().equals(method))
                return message;
        }
        return null;
    }

    private static Received arrived(String method, String packageName) {
        for (Received message : snapshot()) {
            if (message.method().equals(method)
                    && packageName.equals(message.parameters().optString(BridgeNames.Keys.PACKAGE_NAME)))
                return message;
        }
        return null;
    }

    private static JSONObject callback(String name) throws JSONException {
        return new JSONObject(NativeDiagnostics.lastCallback(name));
    }

    /** Threads named after the engine thread: Java's view and the kernel's (children inherit the name). */
    private static List<String> engineThreadsLeft() throws IOException {
        List<String> left = new ArrayList<>();
        Set<Thread> threads = Thread.getAllStackTraces().keySet();
        for (Thread thread : threads) {
            if (thread.getName().startsWith(ENGINE_THREAD))
                left.add("java:" + thread.getName());
        }
        File tasks = new File("/proc/self/task");
        File[] entries = tasks.listFiles();
        if (entries != null) {
            for (File task : entries) {
                Path comm = task.toPath().resolve("comm");
                if (Files.exists(comm) && Files.readString(comm).trim().startsWith(ENGINE_THREAD))
                    left.add("task " + task.getName());
            }
        }
        return left;
    }

    private static void check(boolean condition, String what) {
        System.out.println((condition ? "ok     " : "FAILED ") + what);
        if (!condition)
            failures++;
    }

    private static void deleteTree(Path root) throws IOException {
        try (Stream<Path> paths = Files.walk(root)) {
            paths.sorted(Comparator.reverseOrder()).forEach(path -> path.toFile().delete());
        }
    }
}
