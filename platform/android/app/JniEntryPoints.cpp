// The native methods of the Java classes NativeCore (what an activity calls) and
// NativeDiagnostics (what tests and bug reports ask), registered when the library loads.
#include <jni.h>

#include <string>

#include "Common/CommonModuleUtils.h"
#include "Common/NativeBridge.h"
#include "CommonModule/Ads/AdsHandler.h"
#include "GameApplication.h"
#include "GameFactory.h"
#include "Scenes/ViewManager.h"
#include "engine/base/Log.h"
#include "platform/android/JniEnvironment.h"
#include "platform/android/JniStrings.h"
#include "platform/android/PayloadWriter.h"
#include "platform/android/app/JniGameHost.h"

namespace {

// Slash-separated JNI paths, as FindClass expects. The Java classes must keep these names, or
// JNI_OnLoad fails.
constexpr const char* kCoreClass = "com/tandorix/common/NativeCore";
constexpr const char* kDiagnosticsClass = "com/tandorix/common/NativeDiagnostics";

JniGameHost& host() {
    return JniGameHost::instance();
}

jboolean toJava(bool value) {
    return value ? JNI_TRUE : JNI_FALSE;
}

// NativeCore

jboolean start(JNIEnv* env, jclass, jstring dataFolder, jstring resourceRoot, jint width,
               jint height) {
    // Blocks the Java caller until the game has launched or failed to.
    return toJava(host().start(jni::fromJavaString(env, dataFolder),
                               jni::fromJavaString(env, resourceRoot), width, height));
}

jboolean step(JNIEnv*, jclass, jint frames) {
    // Blocks until the frames have run on the engine thread.
    return toJava(host().step(frames));
}

jboolean pause(JNIEnv*, jclass) {
    return toJava(host().pause());
}

jboolean resume(JNIEnv*, jclass) {
    return toJava(host().resume());
}

jboolean backKey(JNIEnv*, jclass) {
    return toJava(host().backKey());
}

jboolean lowMemory(JNIEnv*, jclass) {
    return toJava(host().lowMemory());
}

void stop(JNIEnv*, jclass) {
    host().stop();
}

void callback(JNIEnv* env, jclass, jstring name, jstring payloadJson) {
    // Both texts are copied out of Java here, since the string references are valid only during
    // this call. It returns without waiting for the delivery.
    host().queueCallback(jni::fromJavaString(env, name), jni::fromJavaString(env, payloadJson));
}

// NativeDiagnostics

jboolean isMainMenuShown(JNIEnv*, jclass) {
    // Stays false when the host refuses the work, so Java cannot tell "not running" from "not
    // shown". Capturing the local by reference works because runOnEngine does not return while the
    // work may still run.
    bool shown = false;
    host().runOnEngine([&shown] { shown = ViewManager::isMainMenuSceneLoaded(); });
    return toJava(shown);
}

jdouble gameLoadStartTime(JNIEnv*, jclass) {
    // Java gets 0 when the game is not running or has no application or factory yet.
    double value = 0;
    host().runOnEngine([&value] {
        GameApplication* application = host().application();
        if (application && application->getGameFactory())
            value = application->getGameFactory()->getGameLoadStartTimeValue();
    });
    return value;
}

jint eventCount(JNIEnv* env, jclass, jstring name) {
    const std::string event = jni::fromJavaString(env, name);
    int count = 0;
    // Counted on the engine thread, where the game's events raise the number, so the read does not
    // race with them.
    host().runOnEngine([&count, &event] { count = host().eventCount(event); });
    return count;
}

// JSON {"count", "reply", "onEngineThread"} of what the game received under that callback
// name; "{}" when nothing arrived.
jstring lastCallback(JNIEnv* env, jclass, jstring name) {
    const std::string callbackName = jni::fromJavaString(env, name);
    std::string json = "{}";
    host().runOnEngine([&json, &callbackName] {
        // The record is a pointer into the host's own map, so it is read in full here and only the
        // finished JSON leaves the engine thread.
        const JniGameHost::CallbackRecord* record = host().callbackRecord(callbackName);
        if (!record)
            return;
        engine::ValueMap summary;
        summary["count"] = engine::Value(record->count);
        summary["reply"] = engine::Value(record->lastReply);
        summary["onEngineThread"] = engine::Value(record->allOnEngineThread);
        json = PayloadWriter::toJson(summary);
    });
    return jni::toJavaString(env, json);
}

// A message as the game would send it, through the real transport.
jboolean send(JNIEnv* env, jclass, jstring group, jstring method, jstring payloadJson) {
    const std::string receiverGroup = jni::fromJavaString(env, group);
    const std::string name = jni::fromJavaString(env, method);
    // Parsed on the calling thread; the engine thread only does the sending.
    const engine::ValueMap parameters =
        CommonModuleUtils::convertDocumentToCObject(jni::fromJavaString(env, payloadJson));
    // True means the send ran on the engine thread, not that Java received the message: the
    // transport drops a failed one without reporting back.
    return toJava(host().runOnEngine(
        [&] { NativeBridge::sendMessage(name, engine::Value(parameters), receiverGroup); }));
}

// JSON {"result", "exceptionPending"}: the game's setupPlatformModule, and whether it left a
// Java exception pending on the engine thread.
jstring setupPlatformModule(JNIEnv* env, jclass, jstring classPath, jstring method,
                            jboolean isStatic) {
    const std::string path = jni::fromJavaString(env, classPath);
    const std::string name = jni::fromJavaString(env, method);
    // Stays empty when the host refuses the work, and Java then receives "{}".
    engine::ValueMap answer;
    host().runOnEngine([&] {
        answer["result"] =
            engine::Value(CommonModuleUtils::setupPlatformModule(path, name, isStatic == JNI_TRUE));
        // A pending exception belongs to one thread, so it has to be read here, on the engine
        // thread and right after the setup, not through the caller's `env`.
        JNIEnv* engineEnv = jni::currentEnv();
        answer["exceptionPending"] = engine::Value(engineEnv && engineEnv->ExceptionCheck());
    });
    return jni::toJavaString(env, PayloadWriter::toJson(answer));
}

jboolean requestVideoAd(JNIEnv*, jclass) {
    // True tells only that the request was made on the engine thread, not that an ad was shown.
    return toJava(host().runOnEngine([] { AdsHandler::getInstance()->showVideoAd(); }));
}

// The function's own name becomes the Java method name, so renaming a function here means renaming
// the native method in Java too. The cast drops the function's type, so the compiler cannot check
// it against the signature.
#define NATIVE(name, signature) \
    { const_cast<char*>(#name), const_cast<char*>(signature), reinterpret_cast<void*>(&name) }

// The signatures leave out the leading JNIEnv and jclass parameters. For start, two strings and
// two ints in and a boolean out give "(Ljava/lang/String;Ljava/lang/String;II)Z".
const JNINativeMethod kCoreMethods[] = {
    NATIVE(start, "(Ljava/lang/String;Ljava/lang/String;II)Z"),
    NATIVE(step, "(I)Z"),
    NATIVE(pause, "()Z"),
    NATIVE(resume, "()Z"),
    NATIVE(backKey, "()Z"),
    NATIVE(lowMemory, "()Z"),
    NATIVE(stop, "()V"),
    NATIVE(callback, "(Ljava/lang/String;Ljava/lang/String;)V"),
};

const JNINativeMethod kDiagnosticsMethods[] = {
    NATIVE(isMainMenuShown, "()Z"),
    NATIVE(gameLoadStartTime, "()D"),
    NATIVE(eventCount, "(Ljava/lang/String;)I"),
    NATIVE(lastCallback, "(Ljava/lang/String;)Ljava/lang/String;"),
    NATIVE(send, "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)Z"),
    NATIVE(setupPlatformModule, "(Ljava/lang/String;Ljava/lang/String;Z)Ljava/lang/String;"),
    NATIVE(requestVideoAd, "()Z"),
};

#undef NATIVE

bool registerMethods(JNIEnv* env, const char* classPath, const JNINativeMethod* methods,
                     jint count) {
    // FindClass is enough here because this runs only from JNI_OnLoad, on the loading thread.
    jni::LocalRef<jclass> cls(env, env->FindClass(classPath));
    if (!cls) {
        jni::clearException(env, classPath);
        engine::logError("JNI_OnLoad: class %s not found", classPath);
        return false;
    }
    // Fails when the Java class has no native method of one of these names and signatures.
    if (env->RegisterNatives(cls.get(), methods, count) != JNI_OK) {
        jni::clearException(env, classPath);
        engine::logError("JNI_OnLoad: the native methods of %s do not match", classPath);
        return false;
    }
    return true;
}

}  // namespace

// Runs once when Java loads the library. A return of JNI_ERR makes that load throw, so a missing
// class or a mismatched method shows up at once and not at the first native call.
extern "C" JNIEXPORT jint JNI_OnLoad(JavaVM* vm, void*) {
    JNIEnv* env = nullptr;
    if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK)
        return JNI_ERR;
    // Here, on the thread that loads the library, FindClass still sees the app's classes.
    jni::LocalRef<jclass> anchor(env, env->FindClass(kCoreClass));
    if (!anchor) {
        jni::clearException(env, kCoreClass);
        engine::logError("JNI_OnLoad: class %s not found", kCoreClass);
        return JNI_ERR;
    }
    // Done before the methods are registered, so the VM and the loader are in place by the time
    // Java can call one of them.
    if (!jni::cacheVm(vm, env, anchor.get()))
        return JNI_ERR;
    if (!registerMethods(env, kCoreClass, kCoreMethods,
                         sizeof(kCoreMethods) / sizeof(kCoreMethods[0])) ||
        !registerMethods(env, kDiagnosticsClass, kDiagnosticsMethods,
                         sizeof(kDiagnosticsMethods) / sizeof(kDiagnosticsMethods[0])))
        return JNI_ERR;
    return JNI_VERSION_1_6;
}

extern "C" JNIEXPORT void JNI_OnUnload(JavaVM* vm, void*) {
    JNIEnv* env = nullptr;
    // Deleting global references needs an environment; on a thread without one the cache is left
    // as it is.
    if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) == JNI_OK)
        jni::forgetVm(env);
}
