/*
 * Delivers the bridge's messages by calling one static Java method. sendMessage builds the JSON on
 * the calling thread, then either goes straight to callJava or posts that same call to the engine
 * thread. callJava finds the class and method, converts the three texts to Java strings and makes
 * the call. When a step fails the message is dropped, and the sender gets no result to tell it so.
 */
#include "platform/android/JniBridgeTransport.h"

#include "engine/base/Log.h"
#include "engine/core/Engine.h"
#include "platform/android/JniEnvironment.h"
#include "platform/android/JniStrings.h"
#include "platform/android/PayloadWriter.h"

void JniBridgeTransport::sendMessage(const std::string& method, const engine::ValueMap& parameters,
                                     const std::string& receiverGroup) {
    // Built before the thread check, so a queued message carries finished text and not a reference
    // to the caller's map.
    std::string json = PayloadWriter::toJson(parameters);
    if (std::this_thread::get_id() != _engineThread) {
        // A worker thread must never enter Java: the message goes out from the engine thread
        // at its next frame instead.
        engine::logWarning("JniBridgeTransport: \"%s\" sent off the engine thread; queued",
                           method.c_str());
        // Safe from any thread; dropped once the engine has shut down.
        engine::Engine::postToMainThread([this, method, json = std::move(json), receiverGroup] {
            callJava(method, json, receiverGroup);
        });
        return;
    }
    callJava(method, json, receiverGroup);
}

void JniBridgeTransport::callJava(const std::string& method, const std::string& json,
                                  const std::string& receiverGroup) {
    JNIEnv* env = jni::currentEnv();
    if (!env) {
        engine::logWarning("JniBridgeTransport: no Java environment on this thread for \"%s\"",
                           method.c_str());
        return;
    }
    // This is the cached global reference owned by jni::findClass, so it must not go into a
    // LocalRef, which would delete it.
    jclass entry = jni::findClass(env, kEntryClass);
    jmethodID receive =
        entry ? env->GetStaticMethodID(entry, kEntryMethod, kEntrySignature) : nullptr;
    if (!receive) {
        jni::clearException(env, "JniBridgeTransport: PlatformBridge.receive");
        engine::logWarning("JniBridgeTransport: %s.%s%s not found; \"%s\" dropped", kEntryClass,
                           kEntryMethod, kEntrySignature, method.c_str());
        return;
    }
    // Java takes the group first and the method second, the reverse of this function's own order.
    // All three types are String, so a swap would still match the signature.
    jni::LocalRef<jstring> group(env, jni::toJavaString(env, receiverGroup));
    jni::LocalRef<jstring> name(env, jni::toJavaString(env, method));
    jni::LocalRef<jstring> payload(env, jni::toJavaString(env, json));
    if (!group || !name || !payload) {
        jni::clearException(env, "JniBridgeTransport: strings");
        return;
    }
    env->CallStaticVoidMethod(entry, receive, group.get(), name.get(), payload.get());
    // An exception thrown by the Java method is logged under the message's name and cleared, since
    // most JNI calls are not allowed while one is pending.
    jni::clearException(env, method.c_str());
}
