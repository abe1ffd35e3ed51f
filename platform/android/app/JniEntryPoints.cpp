// The library's JNI entry: JNI_OnLoad lets SDL's Android port set itself up first, then keeps
// the VM and the app's class loader and registers the native method of NativeCore (the platform
// side's replies) and, when a test ships the class, those of NativeDiagnostics. The game itself
// starts from SDL_main (SdlMain.cpp).
#include <jni.h>

#include <string>

#include "Common/CommonModuleUtils.h"
#include "Common/NativeBridge.h"
#include "engine/base/Log.h"
#include "engine/core/Engine.h"
#include "platform/android/JniEnvironment.h"
#include "platform/android/JniStrings.h"
#include "platform/android/app/DeviceDiagnostics.h"

namespace {

constexpr const char* kCoreClass = "com/tandorix/common/NativeCore";

// A bridge reply from any Java thread: parsed and delivered on the game's thread at its next
// frame, through the engine's locked queue; dropped when no game runs.
void callback(JNIEnv* env, jclass, jstring name, jstring payloadJson) {
    std::string callbackName = jni::fromJavaString(env, name);
    std::string json = jni::fromJavaString(env, payloadJson);
    const bool queued = engine::Engine::postToMainThread(
        [callbackName = std::move(callbackName), json = std::move(json)] {
            NativeBridge::deliverCallback(callbackName,
                                          CommonModuleUtils::convertDocumentToCObject(json));
        });
    if (!queued)
        engine::log(engine::LogLevel::Debug, "NativeCore.callback: %s while no game runs dropped",
                    jni::fromJavaString(env, name).c_str());
}

const JNINativeMethod kCoreMethods[] = {
    {const_cast<char*>("callback"), const_cast<char*>("(Ljava/lang/String;Ljava/lang/String;)V"),
     reinterpret_cast<void*>(&callback)},
};

}  // namespace

#if defined(__ANDROID__)
// SDL's own load hook, renamed when SDL is built into this library (two JNI_OnLoad cannot live
// in one library): it keeps the VM and registers the natives of SDL's Java classes.
extern "C" jint SDL_JNI_OnLoad(JavaVM* vm, void* reserved);
#endif

extern "C" JNIEXPORT jint JNI_OnLoad(JavaVM* vm, void* reserved) {
#if defined(__ANDROID__)
    if (SDL_JNI_OnLoad(vm, reserved) < 0)
        return JNI_ERR;
#else
    (void)reserved;
#endif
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
    if (!jni::cacheVm(vm, env, anchor.get()))
        return JNI_ERR;
    if (env->RegisterNatives(anchor.get(), kCoreMethods, 1) != JNI_OK) {
        jni::clearException(env, kCoreClass);
        engine::logError("JNI_OnLoad: the native methods of %s do not match", kCoreClass);
        return JNI_ERR;
    }
    if (!DeviceDiagnostics::registerNatives(env))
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
