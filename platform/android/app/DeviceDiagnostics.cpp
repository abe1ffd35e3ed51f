/*
 * Lets a Java test drive the game loop and look into the game from its own threads. Methods that
 * touch game state hand a lambda to FrameGate::runOnLoop, which writes into locals captured by
 * reference; the answer becomes a Java value back on the calling thread, because a JNIEnv belongs
 * to one thread. Input goes into SDL's queue instead, without the gate. Between startRecording and
 * stopRecording, g_recording gathers bridge callbacks and lifecycle events, which eventCount and
 * lastCallback read back.
 */
#include "platform/android/app/DeviceDiagnostics.h"

#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Common/BridgeContract.h"
#include "Common/CommonModuleUtils.h"
#include "Common/NativeBridge.h"
#include "CommonModule/Ads/AdsHandler.h"
#include "GameApplication.h"
#include "GameEvents.h"
#include "GameFactory.h"
#include "Puzzle/SplitObjects.h"
#include "Scenes/GameScene.h"
#include "Scenes/LevelSectionScene.h"
#include "Scenes/MainMenuScene.h"
#include "Scenes/ViewManager.h"
#include "engine/base/Log.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListener.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Button.h"
#include "engine/view/GLView.h"
#include "engine/view/SdlView.h"
#include "platform/android/JniEnvironment.h"
#include "platform/android/JniStrings.h"
#include "platform/android/PayloadWriter.h"
#include "platform/android/app/FrameGate.h"

// Declared here so that runMain can call it; the C linkage has to match the definition for the
// linker to find it.
extern "C" int SDL_main(int argc, char* argv[]);

namespace {

// A JNI class path, with slashes for dots. The Java class must have this very name, or
// registerNatives takes it for absent.
constexpr const char* kDiagnosticsClass = "com/tandorix/common/NativeDiagnostics";
constexpr const char* kRecorderGroup = "DeviceDiagnostics";

// What was heard under one callback name. A new reply replaces lastReply, while allOnLoopThread
// starts true and stays false after a single call from another thread.
struct CallbackRecord {
    int count = 0;
    engine::ValueMap lastReply;
    bool allOnLoopThread = true;
};

// Loop thread only (recorded there, read through FrameGate::runOnLoop).
struct Recording {
    std::map<std::string, CallbackRecord> callbacks;
    std::map<std::string, int> events;
    // Each listener here holds one extra reference, taken in startRecording and given back in
    // stopRecording.
    std::vector<engine::EventListenerCustom*> listeners;
};
// Null outside a recording, so the lambdas that outlive or precede one test it before use.
std::unique_ptr<Recording> g_recording;

FrameGate& gate() {
    return FrameGate::instance();
}

jboolean toJava(bool value) {
    return value ? JNI_TRUE : JNI_FALSE;
}

// A design point of the running scene as SDL's normalised window coordinates (0..1, y down).
engine::ValueMap normalised(const engine::Vec2& design, const char* x, const char* y) {
    engine::ValueMap point;
    engine::GLView* view = engine::Director::getInstance()->getOpenGLView();
    // designToFrame gives a position in the frame, and dividing by the frame size makes it
    // independent of the window: (400, 150) in an 800x600 frame becomes (0.5, 0.25). The view must
    // exist, with a size above zero.
    const engine::Vec2 frame = view->designToFrame(design);
    const engine::Size size = view->getFrameSize();
    point[x] = engine::Value(frame.x / size.width);
    point[y] = engine::Value(frame.y / size.height);
    return point;
}

// Takes the middle of the node's own content box and converts it from the node's space, so the
// position, scale and rotation of the node and its parents count.
engine::Vec2 centreInWorld(const engine::Node* node) {
    const engine::Size& size = node->getContentSize();
    return node->convertToWorldSpace(engine::Vec2(size.width / 2, size.height / 2));
}

// A key present in both maps takes the value of `from`.
void merge(engine::ValueMap& into, const engine::ValueMap& from) {
    for (const auto& [key, value] : from)
        into[key] = value;
}

// NativeDiagnostics

jint runMain(JNIEnv* env, jclass, jobjectArray arguments) {
    // The first argument is the program name, as C expects; the Java array supplies only those
    // after it.
    std::vector<std::string> args = {"tandorix"};
    const jsize count = arguments ? env->GetArrayLength(arguments) : 0;
    for (jsize i = 0; i < count; ++i) {
        // The scope drops each element's local reference before the next is fetched, so a long
        // array cannot fill the local reference table. A null element becomes an empty string and
        // keeps its place.
        jni::LocalRef<jstring> text(env,
                                    static_cast<jstring>(env->GetObjectArrayElement(arguments, i)));
        args.push_back(jni::fromJavaString(env, text.get()));
    }
    // The pointers are taken only after `args` is complete: a later push_back could move the
    // strings and leave them dangling. `args` must also outlive the SDL_main call.
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    // The closing null that C promises at argv[argc]; the count passed below comes from `args` and
    // leaves it out.
    argv.push_back(nullptr);
    return SDL_main(static_cast<int>(args.size()), argv.data());
}

jboolean stepFrames(JNIEnv*, jclass, jint frames) {
    return toJava(gate().grant(frames));
}

void waitForLoop(JNIEnv*, jclass) {
    gate().waitForLoop();
}

jboolean isRunning(JNIEnv*, jclass) {
    return toJava(gate().isRunning());
}

jlong loopThreadId(JNIEnv*, jclass) {
    jlong id = 0;
    // gettid must run inside the lambda, as it names whichever thread calls it. The id stays 0 if
    // the lambda does not run.
    gate().runOnLoop([&id] { id = static_cast<jlong>(gettid()); });
    return id;
}

jboolean isMainMenuShown(JNIEnv*, jclass) {
    bool shown = false;
    gate().runOnLoop([&shown] { shown = ViewManager::isMainMenuSceneLoaded(); });
    return toJava(shown);
}

jdouble gameLoadStartTime(JNIEnv*, jclass) {
    double value = 0;
    gate().runOnLoop([&value] {
        // The answer stays 0 while there is no GameApplication or it has no game factory yet.
        auto* application = dynamic_cast<GameApplication*>(engine::Application::getInstance());
        if (application && application->getGameFactory())
            value = application->getGameFactory()->getGameLoadStartTimeValue();
    });
    return value;
}

jint eventCount(JNIEnv* env, jclass, jstring name) {
    // Converted before the hop to the loop, since `env` may be used only on the thread that made
    // this call.
    const std::string event = jni::fromJavaString(env, name);
    int count = 0;
    gate().runOnLoop([&count, &event] {
        // Looking up a name never heard adds it with a count of 0, which is also the right answer.
        if (g_recording)
            count = g_recording->events[event];
    });
    return count;
}

// JSON {"count", "reply", "onEngineThread"} of what the game received under that callback
// name; "{}" when nothing arrived.
jstring lastCallback(JNIEnv* env, jclass, jstring name) {
    const std::string callbackName = jni::fromJavaString(env, name);
    std::string json = "{}";
    gate().runOnLoop([&json, &callbackName] {
        if (!g_recording)
            return;
        const auto found = g_recording->callbacks.find(callbackName);
        if (found == g_recording->callbacks.end())
            return;
        engine::ValueMap summary;
        summary["count"] = engine::Value(found->second.count);
        summary["reply"] = engine::Value(found->second.lastReply);
        summary["onEngineThread"] = engine::Value(found->second.allOnLoopThread);
        json = PayloadWriter::toJson(summary);
    });
    return jni::toJavaString(env, json);
}

// A message as the game would send it, through the real transport.
jboolean send(JNIEnv* env, jclass, jstring group, jstring method, jstring payloadJson) {
    const std::string receiverGroup = jni::fromJavaString(env, group);
    const std::string name = jni::fromJavaString(env, method);
    // The JSON is parsed on the calling thread, so the loop's thread only sends the finished map.
    const engine::ValueMap parameters =
        CommonModuleUtils::convertDocumentToCObject(jni::fromJavaString(env, payloadJson));
    return toJava(gate().runOnLoop(
        [&] { NativeBridge::sendMessage(name, engine::Value(parameters), receiverGroup); }));
}

// JSON {"result", "exceptionPending"}: the game's setupPlatformModule, and whether it left a
// Java exception pending on the loop's thread.
jstring setupPlatformModule(JNIEnv* env, jclass, jstring classPath, jstring method,
                            jboolean isStatic) {
    const std::string path = jni::fromJavaString(env, classPath);
    const std::string name = jni::fromJavaString(env, method);
    engine::ValueMap answer;
    gate().runOnLoop([&] {
        answer["result"] =
            engine::Value(CommonModuleUtils::setupPlatformModule(path, name, isStatic == JNI_TRUE));
        // Pending exceptions are kept per thread, so the check needs the loop thread's own
        // environment, not `env`. ExceptionCheck only looks: an exception found here remains
        // pending.
        JNIEnv* loopEnv = jni::currentEnv();
        answer["exceptionPending"] = engine::Value(loopEnv && loopEnv->ExceptionCheck());
    });
    return jni::toJavaString(env, PayloadWriter::toJson(answer));
}

jboolean requestVideoAd(JNIEnv*, jclass) {
    // The result is runOnLoop's and tells nothing about whether an ad was shown.
    return toJava(gate().runOnLoop([] { AdsHandler::getInstance()->showVideoAd(); }));
}

// The events SDL's Android port sends, as it sends them: into SDL's queue from a Java thread.
jboolean pushFinger(JNIEnv*, jclass, jint phase, jlong finger, jfloat x, jfloat y) {
    using Phase = engine::SdlView::FingerPhase;
    // 0 is down, 1 is motion, and any other number counts as up.
    const Phase which = phase == 0 ? Phase::Down : phase == 1 ? Phase::Motion : Phase::Up;
    return toJava(engine::SdlView::queueFinger(which, finger, x, y));
}

jboolean pushBackKey(JNIEnv*, jclass, jboolean down) {
    return toJava(engine::SdlView::queueBackKey(down == JNI_TRUE));
}

jboolean pushEvent(JNIEnv* env, jclass, jstring name) {
    return toJava(engine::SdlView::queueSystemEvent(jni::fromJavaString(env, name)));
}

// JSON of the running scene: {"scene"} and, by scene, where to tap to go on towards a level
// ({"tapX", "tapY"}: the first world, the first level), or in a level where the next piece and
// its slot are ({"fromX", "fromY", "toX", "toY"}, "remaining", "interactive", "celebration").
jstring sceneState(JNIEnv* env, jclass) {
    engine::ValueMap state;
    gate().runOnLoop([&state] {
        engine::Director* director = engine::Director::getInstance();
        if (auto* window = dynamic_cast<engine::SdlView*>(director->getOpenGLView()))
            state["renderer"] = engine::Value(window->getRenderDriverName());
        state["frames"] = engine::Value(static_cast<double>(director->getTotalFrames()));
        engine::Scene* scene = director->getRunningScene();
        // Without a running scene the answer holds only the frame count and, for an SDL view, the
        // renderer.
        if (!scene)
            return;
        if (auto* menu = dynamic_cast<MainMenuScene*>(scene)) {
            state["scene"] = engine::Value("MainMenuScene");
            // With no world button to aim at, "scene" is still reported but "tapX" and "tapY" are
            // left out, so a caller has to test for them.
            if (!menu->getWorldButtons().empty() && menu->getWorldButtons().front())
                merge(state,
                      normalised(centreInWorld(menu->getWorldButtons().front()), "tapX", "tapY"));
        } else if (auto* levels = dynamic_cast<LevelSectionScene*>(scene)) {
            state["scene"] = engine::Value("LevelSectionScene");
            if (engine::ui::Button* first = levels->getLevelButton(0))
                merge(state, normalised(centreInWorld(first), "tapX", "tapY"));
        } else if (auto* game = dynamic_cast<GameScene*>(scene)) {
            state["scene"] = engine::Value("GameScene");
            state["celebration"] = engine::Value(game->getCelebration() != nullptr);
            SplitObjects* pieces = game->getPieces();
            // A level without its pieces reports just the scene and the celebration, with no piece
            // keys.
            if (!pieces)
                return;
            state["remaining"] = engine::Value(pieces->getPiecesRemaining());
            state["interactive"] = engine::Value(pieces->isInteractive());
            // Looks for the first piece that is unmatched and has a drop point. If pieces 0 and 1
            // are matched and piece 2 is not, piece 2 is reported; when none qualifies the four
            // coordinates are missing.
            for (int i = 0; i < pieces->getPieceCount(); ++i) {
                engine::Vec2 from, to;
                if (!SplitObjects::isUnmatched(pieces->getPiece(i)) ||
                    !pieces->dropPointInWorld(i, from, to))
                    continue;
                merge(state, normalised(from, "fromX", "fromY"));
                merge(state, normalised(to, "toX", "toY"));
                // Stops at one piece, as a later one would overwrite the same four keys.
                break;
            }
        } else {
            state["scene"] = engine::Value("other");
        }
    });
    return jni::toJavaString(env, PayloadWriter::toJson(state));
}

// Runs one more frame and writes it as a PNG before it is shown.
jboolean screenshotNextFrame(JNIEnv* env, jclass, jstring path) {
    const std::string file = jni::fromJavaString(env, path);
    bool written = false;
    // True needs both: the gate ran the frame, and the hook found a view and saved the file.
    const bool ran = gate().grantWithHook([&] {
        engine::GLView* view = engine::Director::getInstance()->getOpenGLView();
        written = view && view->saveScreenshot(file);
    });
    return toJava(ran && written);
}

// Takes the Java method name from the C++ function's own name, so renaming either side alone
// breaks the registration. The casts are there because some jni.h versions declare these fields as
// plain char*.
#define NATIVE(name, signature) \
    { const_cast<char*>(#name), const_cast<char*>(signature), reinterpret_cast<void*>(&name) }

// Each signature must agree with the Java declaration and with the C++ parameters after the
// environment and class: "(IJFF)Z" is int, long, float, float returning boolean, as pushFinger
// takes them. RegisterNatives checks only the Java side, so a wrong C++ parameter list would go
// unnoticed.
const JNINativeMethod kMethods[] = {
    NATIVE(runMain, "([Ljava/lang/String;)I"),
    NATIVE(stepFrames, "(I)Z"),
    NATIVE(waitForLoop, "()V"),
    NATIVE(isRunning, "()Z"),
    NATIVE(loopThreadId, "()J"),
    NATIVE(isMainMenuShown, "()Z"),
    NATIVE(gameLoadStartTime, "()D"),
    NATIVE(eventCount, "(Ljava/lang/String;)I"),
    NATIVE(lastCallback, "(Ljava/lang/String;)Ljava/lang/String;"),
    NATIVE(send, "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)Z"),
    NATIVE(setupPlatformModule, "(Ljava/lang/String;Ljava/lang/String;Z)Ljava/lang/String;"),
    NATIVE(requestVideoAd, "()Z"),
    NATIVE(pushFinger, "(IJFF)Z"),
    NATIVE(pushBackKey, "(Z)Z"),
    NATIVE(pushEvent, "(Ljava/lang/String;)Z"),
    NATIVE(sceneState, "()Ljava/lang/String;"),
    NATIVE(screenshotNextFrame, "(Ljava/lang/String;)Z"),
};

#undef NATIVE

}  // namespace

// Must run on the loop's thread, because the thread id taken here is what later callbacks are
// compared with.
void DeviceDiagnostics::startRecording() {
    g_recording = std::make_unique<Recording>();
    const std::thread::id loopThread = std::this_thread::get_id();
    for (const BridgeContract::Message& callback : BridgeContract::kCallbacks) {
        const std::string name = callback.name;
        NativeBridge::registerCallback(
            kRecorderGroup, name, [name, loopThread](engine::Node*, const engine::Value& v) {
                // stopRecording does not unregister these callbacks, so one that arrives
                // afterwards ends here.
                if (!g_recording)
                    return;
                CallbackRecord& record = g_recording->callbacks[name];
                ++record.count;
                // A reply that is not a map is kept as an empty one, though it is still counted.
                record.lastReply =
                    v.getType() == engine::Value::Type::MAP ? v.asValueMap() : engine::ValueMap{};
                record.allOnLoopThread =
                    record.allOnLoopThread && std::this_thread::get_id() == loopThread;
            });
    }
    engine::EventDispatcher* events = engine::Director::getInstance()->getEventDispatcher();
    for (const char* name : {GameEvents::kAppComesBackground, GameEvents::kAppComesForeground}) {
        engine::EventListenerCustom* listener =
            events->addCustomEventListener(name, [name](engine::EventCustom*) {
                if (g_recording)
                    ++g_recording->events[name];
            });
        if (listener) {
            // Keeps the pointer valid until stopRecording, even if the dispatcher lets go of the
            // listener first.
            listener->retain();
            g_recording->listeners.push_back(listener);
        }
    }
}

// Does nothing without a recording, so it can be called after an ungated run too.
void DeviceDiagnostics::stopRecording() {
    if (!g_recording)
        return;
    // Without a running director there is no dispatcher to leave, but the extra references still
    // have to be released.
    engine::Director* director = engine::Director::ifRunning();
    for (engine::EventListenerCustom* listener : g_recording->listeners) {
        if (director)
            director->getEventDispatcher()->removeEventListener(listener);
        listener->release();
    }
    g_recording.reset();
}

// Fails only when the class exists and its native methods differ from kMethods.
bool DeviceDiagnostics::registerNatives(JNIEnv* env) {
    jni::LocalRef<jclass> cls(env, env->FindClass(kDiagnosticsClass));
    // A failed FindClass leaves a Java exception pending, which must be cleared before other JNI
    // calls.
    if (!cls) {
        // The app ships without it (a shrinker removes a class nothing calls): nothing to add.
        env->ExceptionClear();
        return true;
    }
    if (env->RegisterNatives(cls.get(), kMethods, sizeof(kMethods) / sizeof(kMethods[0])) !=
        JNI_OK) {
        jni::clearException(env, kDiagnosticsClass);
        engine::logError("JNI_OnLoad: the native methods of %s do not match", kDiagnosticsClass);
        return false;
    }
    return true;
}
