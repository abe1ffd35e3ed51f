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
import java.awt.image.BufferedImage;
import java.io.File;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Collections;
import java.util.Comparator;
import java.util.List;
import java.util.Set;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.function.BooleanSupplier;
import javax.imageio.ImageIO;
import java.util.stream.Stream;
import org.json.JSONException;
import org.json.JSONObject;

/**
 * The device path through a real JVM: the library loaded as SDL's activity loads it, SDL_main
 * run on a Java thread as SDL's activity runs it, SDL's offscreen video driver with its OpenGL
 * ES 2 renderer (Mesa) standing in for the phone's surface, and the events SDL's Android port
 * queues (fingers, the back key, the app's lifecycle, a lost GL context) pushed into SDL's queue.
 * The real Java receivers sit behind recording stand-ins of what only a device does. Frames run
 * only when the test grants them, on the fixed clock, so every step is repeatable.
 * Usage: DeviceLoopTest <resource root> <desktop game binary>. Exit status 0 when every check
 * holds.
 */
public final class DeviceLoopTest {
    private static final String ENGINE_THREAD = "tandorix-main";
    // Outside the basic plane too, where modified UTF-8 and UTF-8 differ.
    private static final String NON_ASCII_PACKAGE = "com.beispiel.spiel_äöü_ß_日本_😀";
    private static final String NON_ASCII_SHARE = "Teilen: Puzzles für Kinder 🧩 — «Тандорикс»";
    private static final double START_TIME = 1700000000.25;
    private static final int WIDTH = 1280;
    private static final int HEIGHT = 720;
    // A frame at which the main menu is on screen in both runs of the comparison.
    private static final int MENU_FRAME = 240;
    // The renderer comparison's tolerances (the two rasterisers differ in filtering and edges).
    private static final double MEAN_LIMIT = 3.0;
    private static final double SHARE_LIMIT = 0.03;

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
    private static String resourceRoot;
    private static String desktopGame;
    private static Path work;
    private static long loopThreadId;

    private DeviceLoopTest() {}

    public static void main(String[] args) throws Exception {
        if (args.length != 2) {
            System.err.println("usage: DeviceLoopTest <resource root> <desktop game binary>");
            System.exit(2);
        }
        resourceRoot = args[0];
        desktopGame = args[1];
        work = Files.createTempDirectory("tandorix-device-");
        try {
            installStandIns();
            NativeCore.load();
            failedStart();
            List<String> firstStartup = firstRun();
            secondRun(firstStartup);
        } finally {
            if (failures == 0)
                deleteTree(work);
        }
        if (failures > 0) {
            System.err.println("DeviceLoopTest: " + failures + " check(s) failed (files in " + work + ")");
            System.exit(1);
        }
        System.out.println("DeviceLoopTest: all checks passed");
    }

    /** SDL_main on a Java thread, as SDL's activity runs it; its exit status lands in `status`. */
    private static Thread startMain(Path data, AtomicInteger status) {
        String[] arguments = {"--data-dir", data.toString(), "--resources", resourceRoot, "--window",
            WIDTH + "x" + HEIGHT, "--offline", "--gated-frames", "--trace"};
        Thread main = new Thread(() -> status.set(NativeDiagnostics.runMain(arguments)), ENGINE_THREAD);
        main.start();
        NativeDiagnostics.waitForLoop();
        loopThreadId = NativeDiagnostics.loopThreadId();
        return main;
    }

    private static int stepUntil(BooleanSupplier done, int limit) {
        int frames = 0;
        while (!done.getAsBoolean() && frames < limit && NativeDiagnostics.stepFrames(5))
            frames += 5;
        return frames;
    }

    private static JSONObject scene() throws JSONException {
        return new JSONObject(NativeDiagnostics.sceneState());
    }

    private static String sceneName() {
        try {
            return scene().optString("scene");
        } catch (JSONException e) {
            return "";
        }
    }

    private static List<Received> startupMessages() {
        List<String> names = new ArrayList<>();
        List<Received> list = new ArrayList<>();
        for (Received message : snapshot())
            list.add(message);
        return list;
    }

    private static List<String> messageNames(List<Received> messages) {
        List<String> names = new ArrayList<>();
        for (Received message : messages)
            names.add(message.group() + " " + message.method());
        return names;
    }

    /** A start that fails (its data folder cannot be made) returns at once and spends nothing. */
    private static void failedStart() throws Exception {
        Path blocker = work.resolve("not-a-folder");
        Files.writeString(blocker, "a file where the data folder should go");
        String[] arguments = {"--data-dir", blocker.resolve("data").toString(), "--resources", resourceRoot,
            "--window", WIDTH + "x" + HEIGHT, "--offline", "--gated-frames"};
        AtomicInteger status = new AtomicInteger(-1);
        Thread main = new Thread(() -> status.set(NativeDiagnostics.runMain(arguments)), ENGINE_THREAD);
        main.start();
        main.join(30000);
        check(!main.isAlive() && status.get() == 1, "a start on a data folder that cannot be made fails ("
                + status.get() + ")");
        check(received.isEmpty(), "the failed start sends nothing to Java");
        check(engineThreadsLeft().isEmpty(), "the failed start leaves no engine thread");
    }

    private static List<String> firstRun() throws Exception {
        AtomicInteger status = new AtomicInteger(-1);
        long started = System.nanoTime();
        Thread main = startMain(work.resolve("data-1"), status);
        check(scene().optString("renderer").equals("opengles2"),
                "the window is drawn by SDL's OpenGL ES 2 renderer: " + scene().optString("renderer"));

        // Start-up, offline: the packaged configuration carries it to the main menu.
        int frames = stepUntil(NativeDiagnostics::isMainMenuShown, 3600);
        double seconds = (System.nanoTime() - started) / 1e9;
        check(NativeDiagnostics.isMainMenuShown(),
                String.format("start-up reaches the main menu (%d frames, %.2f s)", frames, seconds));
        List<String> startup = messageNames(snapshot());
        check(NativeDiagnostics.eventCount("APP_COMES_BACKGROUND") == 0,
                "making the window gives the game no background event");
        check(splashRemoved && arrived(BridgeNames.Messages.REMOVE_SPLASH_SCREEN) != null,
                "removeSplashScreen arrives");
        Received startTime = arrived(BridgeNames.Messages.GET_GAME_LOAD_START_TIME);
        check(startTime != null && startTime.group().equals(BridgeNames.Groups.NDK_RECEIVER_GAME),
                "getGameLoadStartTime arrives in the game group");
        check(NativeDiagnostics.gameLoadStartTime() == START_TIME,
                "the start time reaches the game factory: " + NativeDiagnostics.gameLoadStartTime());
        JSONObject startReply = callback(BridgeNames.Callbacks.GET_GAME_LOAD_START_TIME);
        check(startReply.optBoolean("onEngineThread", false), "the reply is delivered on SDL's main thread");
        for (Received message : snapshot())
            check(message.thread().equals(ENGINE_THREAD),
                    message.method() + " reaches Java on SDL's main thread (" + message.thread() + ")");

        // The picture: the same frame as the software renderer draws it, and again after the
        // GL context was lost and every texture uploaded anew.
        NativeDiagnostics.stepFrames(MENU_FRAME - 1 - (int) scene().optDouble("frames"));
        Path gles2 = work.resolve("menu-gles2.png");
        check(NativeDiagnostics.screenshotNextFrame(gles2.toString()), "the menu frame is read back");
        compareWithSoftware(gles2, MENU_FRAME, "the main menu");
        check(NativeDiagnostics.pushEvent("SDL_RENDER_DEVICE_RESET"), "a render device reset is queued");
        Path reset = work.resolve("menu-after-reset.png");
        check(NativeDiagnostics.screenshotNextFrame(reset.toString()), "the frame after the reset is read back");
        compareWithSoftware(reset, MENU_FRAME + 1, "the main menu after a device reset");

        bridgeRoundTrips();

        // The app's lifecycle as SDL's Android port reports a pause and a resume.
        for (String event : new String[] {"SDL_APP_WILLENTERBACKGROUND", "SDL_APP_DIDENTERBACKGROUND"})
            NativeDiagnostics.pushEvent(event);
        NativeDiagnostics.stepFrames(3);
        check(NativeDiagnostics.eventCount("APP_COMES_BACKGROUND") == 1, "the pause gives one background event");
        for (String event : new String[] {"SDL_APP_WILLENTERFOREGROUND", "SDL_APP_DIDENTERFOREGROUND"})
            NativeDiagnostics.pushEvent(event);
        NativeDiagnostics.stepFrames(3);
        check(NativeDiagnostics.eventCount("APP_COMES_BACKGROUND") == 1
                        && NativeDiagnostics.eventCount("APP_COMES_FOREGROUND") == 1,
                "the resume gives one foreground event, and no second background event");
        check(NativeDiagnostics.pushEvent("SDL_APP_LOWMEMORY") && NativeDiagnostics.stepFrames(3)
                        && NativeDiagnostics.isMainMenuShown(),
                "low memory purges and the game goes on");

        playALevelWithFingers();

        // Back to the menu, then the two presses that end the game: SDL_main returns.
        for (int press = 0; press < 6 && NativeDiagnostics.isRunning(); ++press)
            pressBack();
        main.join(30000);
        check(!main.isAlive() && status.get() == 0, "the second back press on the main menu returns from SDL_main ("
                + status.get() + ")");
        List<String> left = engineThreadsLeft();
        check(left.isEmpty(), "no engine thread outlives the first run: " + left);
        return startup;
    }

    private static void secondRun(List<String> firstStartup) throws Exception {
        // The device as the first run met it: no connection yet.
        received.clear();
        connected = false;
        AtomicInteger status = new AtomicInteger(-1);
        long started = System.nanoTime();
        Thread main = startMain(work.resolve("data-2"), status);
        int frames = stepUntil(NativeDiagnostics::isMainMenuShown, 3600);
        double seconds = (System.nanoTime() - started) / 1e9;
        check(NativeDiagnostics.isMainMenuShown(), String.format(
                "a second SDL_main in the same process reaches the main menu (%d frames, %.2f s)", frames, seconds));
        List<String> startup = messageNames(snapshot());
        check(startup.equals(firstStartup), "the second run sends the first run's start-up messages, once each: "
                + startup + " against " + firstStartup);
        for (int press = 0; press < 4 && NativeDiagnostics.isRunning(); ++press)
            pressBack();
        main.join(30000);
        check(!main.isAlive() && status.get() == 0, "the second run ends with its back presses");
        List<String> left = engineThreadsLeft();
        check(left.isEmpty(), "no engine thread outlives the second run: " + left);
    }

    private static void pressBack() {
        NativeDiagnostics.pushBackKey(true);
        NativeDiagnostics.stepFrames(1);
        NativeDiagnostics.pushBackKey(false);
        NativeDiagnostics.stepFrames(40);
    }

    private static void tap(double x, double y) {
        NativeDiagnostics.pushFinger(0, 1, (float) x, (float) y);
        NativeDiagnostics.stepFrames(2);
        NativeDiagnostics.pushFinger(2, 1, (float) x, (float) y);
        NativeDiagnostics.stepFrames(2);
    }

    /** From the menu into the first world's first level, and every piece to its slot, by finger. */
    private static void playALevelWithFingers() throws Exception {
        for (int step = 0; step < 40 && !sceneName().equals("GameScene"); ++step) {
            JSONObject state = scene();
            if (state.has("tapX"))
                tap(state.getDouble("tapX"), state.getDouble("tapY"));
            NativeDiagnostics.stepFrames(30);
        }
        check(sceneName().equals("GameScene"), "taps on a world and a level open the level");
        int waited = stepUntil(() -> {
            try {
                return scene().optBoolean("interactive");
            } catch (JSONException e) {
                return false;
            }
        }, 600);
        check(scene().optBoolean("interactive"), "the pieces take touches after the burst (" + waited + " frames)");
        int drags = 0;
        int firstSnapFrames = -1;
        int before = scene().optInt("remaining", -1);
        while (drags < 40) {
            JSONObject state = scene();
            if (state.optBoolean("celebration") || state.optInt("remaining", -1) == 0 || !state.has("fromX"))
                break;
            int dragStart = (int) state.optDouble("frames");
            double fx = state.getDouble("fromX"), fy = state.getDouble("fromY");
            double tx = state.getDouble("toX"), ty = state.getDouble("toY");
            NativeDiagnostics.pushFinger(0, 7, (float) fx, (float) fy);
            NativeDiagnostics.stepFrames(2);
            for (int i = 1; i <= 10; ++i) {
                NativeDiagnostics.pushFinger(1, 7, (float) (fx + (tx - fx) * i / 10), (float) (fy + (ty - fy) * i / 10));
                NativeDiagnostics.stepFrames(1);
            }
            NativeDiagnostics.pushFinger(2, 7, (float) tx, (float) ty);
            NativeDiagnostics.stepFrames(20);
            ++drags;
            if (firstSnapFrames < 0 && scene().optInt("remaining", before) < before)
                firstSnapFrames = (int) scene().optDouble("frames") - dragStart;
        }
        check(firstSnapFrames > 0, "a piece dragged by finger events snaps into its slot (" + firstSnapFrames
                + " frames from finger down)");
        stepUntil(() -> {
            try {
                return scene().optBoolean("celebration");
            } catch (JSONException e) {
                return false;
            }
        }, 600);
        check(scene().optBoolean("celebration"), "the level completes after " + drags + " drags");
    }

    private static void bridgeRoundTrips() throws Exception {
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
            NativeDiagnostics.stepFrames(30);
        check(answeredTrue > 0, "isConnectedToInternet is answered true");
        Received init = arrived(BridgeNames.Messages.INIT_SDKS);
        check(init != null && init.group().equals(BridgeNames.Groups.NDK_RECEIVER_ADS_MODULE),
                "initSDKs arrives once connected");
        check(init != null && init.parameters().optJSONArray(BridgeNames.Keys.ACTIVE_NETWORKS) != null,
                "initSDKs carries the active networks");
        NativeDiagnostics.stepFrames(2);
        check(callback(BridgeNames.Callbacks.SET_ADS_CACHE_STATUS).optInt("count") >= 1,
                "the cache status reaches the ads front end");

        // An ads show request and its failure callback, through the game's ads front end.
        check(NativeDiagnostics.requestVideoAd(), "a video is requested");
        NativeDiagnostics.stepFrames(3);
        check(showRequests.contains("0:admob"), "showVideoAd reaches the ad provider for admob: " + showRequests);
        JSONObject failed = callback(BridgeNames.Callbacks.AD_FAILED_CALLBACK);
        JSONObject failedReply = failed.optJSONObject("reply");
        check(failed.optInt("count") == 1 && failedReply != null
                        && failedReply.optInt(BridgeNames.Keys.AD_TYPE, -1) == 0
                        && failedReply.optInt(BridgeNames.Keys.FAIL_EVENT, -1) == NoFillAds.NO_FILL,
                "the no-fill failure reaches the game: " + failed);
        check(failed.optBoolean("onEngineThread", false), "the failure is delivered on SDL's main thread");

        // Installation detection both ways with non-ASCII text, answered from another Java thread.
        JSONObject query = new JSONObject().put(BridgeNames.Keys.PACKAGE_NAME, NON_ASCII_PACKAGE);
        check(NativeDiagnostics.send(BridgeNames.Groups.NDK_RECEIVER_INS_DETECTION_MODULE,
                        BridgeNames.Messages.IS_GAME_INSTALLED, query.toString()),
                "isGameInstalled is sent");
        Received asked = arrived(BridgeNames.Messages.IS_GAME_INSTALLED, NON_ASCII_PACKAGE);
        check(asked != null, "isGameInstalled arrives with the package name intact");
        NativeDiagnostics.stepFrames(2);
        JSONObject status = callback(BridgeNames.Callbacks.IS_GAME_INSTALLED_STATUS);
        JSONObject statusReply = status.optJSONObject("reply");
        check(statusReply != null
                        && NON_ASCII_PACKAGE.equals(statusReply.optString(BridgeNames.Keys.PACKAGE_NAME))
                        && statusReply.optBoolean(BridgeNames.Keys.IS_INSTALLED, false),
                "isGameInstalledStatus comes back with the package name intact: " + status);
        check(status.optBoolean("onEngineThread", false),
                "a reply from another Java thread is delivered on SDL's main thread");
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
    }

    /** The desktop game's software renderer draws the same frame of the same offline run. */
    private static void compareWithSoftware(Path gles2, int frame, String what) throws Exception {
        Path software = work.resolve("software-" + frame + ".png");
        ProcessBuilder builder = new ProcessBuilder(desktopGame, "--headless", "--window", WIDTH + "x" + HEIGHT,
                "--offline", "--no-real-time", "--frames", Integer.toString(frame), "--data-dir",
                work.resolve("software-data-" + frame).toString(), "--resources", resourceRoot,
                "--screenshot", software.toString());
        builder.redirectErrorStream(true);
        builder.redirectOutput(work.resolve("software-" + frame + ".log").toFile());
        int exit = builder.start().waitFor();
        check(exit == 0, "the software reference of frame " + frame + " is drawn");
        BufferedImage a = ImageIO.read(gles2.toFile());
        BufferedImage b = ImageIO.read(software.toFile());
        if (a == null || b == null || a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight()) {
            check(false, what + ": both pictures read, of one size");
            return;
        }
        long sum = 0;
        long off = 0;
        long pixels = (long) a.getWidth() * a.getHeight();
        for (int y = 0; y < a.getHeight(); ++y) {
            for (int x = 0; x < a.getWidth(); ++x) {
                int p = a.getRGB(x, y), q = b.getRGB(x, y);
                int largest = 0;
                for (int shift = 0; shift <= 16; shift += 8) {
                    int delta = Math.abs(((p >> shift) & 255) - ((q >> shift) & 255));
                    sum += delta;
                    largest = Math.max(largest, delta);
                }
                if (largest > 64)
                    ++off;
            }
        }
        double mean = sum / (3.0 * pixels);
        double share = (double) off / pixels;
        check(mean <= MEAN_LIMIT && share <= SHARE_LIMIT, String.format(
                "%s looks like the software renderer's frame %d: mean %.2f per channel, %.3f %% of pixels off",
                what, frame, mean, share * 100));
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

    /**
     * Threads named after the engine thread: Java's view and the kernel's (children inherit the
     * name). A thread that has ended but is not yet released by the kernel (state Z or X, which a
     * join does not wait for) is gone for this purpose; its name says what it was.
     */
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
                Path stat = task.toPath().resolve("stat");
                try {
                    if (!Files.readString(comm).trim().startsWith(ENGINE_THREAD))
                        continue;
                    String status = Files.readString(stat);
                    char state = status.charAt(status.lastIndexOf(')') + 2);
                    // The Java thread that ran SDL_main: joined, its native side still ending.
                    if (task.getName().equals(Long.toString(loopThreadId)))
                        continue;
                    if (state != 'Z' && state != 'X')
                        left.add("task " + task.getName() + " (" + state + ")");
                } catch (IOException ended) {
                    // released while being read
                }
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
