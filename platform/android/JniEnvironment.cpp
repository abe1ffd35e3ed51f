/*
 * Keeps the process-wide Java state that the other JNI code relies on: the VM, the app's class
 * loader and a cache of classes already found. cacheVm has to succeed before findClass can load
 * anything, and forgetVm releases what both have stored. The state sits behind one mutex.
 * clearException does not take it, which is why cacheVm and findClass can call it while they hold
 * the lock.
 */
#include "platform/android/JniEnvironment.h"

#include <map>
#include <mutex>

#include "engine/base/Log.h"

namespace {

// The mutex guards the members below and is not recursive, so code holding it must not call vm(),
// currentEnv() or findClass().
struct VmState {
    std::mutex mutex;
    JavaVM* vm = nullptr;
    jobject classLoader = nullptr;  // global
    jmethodID loadClass = nullptr;
    std::map<std::string, jclass> classes;  // global references
};

VmState& state() {
    static VmState instance;
    return instance;
}

}  // namespace

namespace jni {

bool cacheVm(JavaVM* vm, JNIEnv* env, jclass anchor) {
    VmState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.vm = vm;
    LocalRef<jclass> classClass(env, env->FindClass("java/lang/Class"));
    LocalRef<jclass> loaderClass(env, env->FindClass("java/lang/ClassLoader"));
    if (!classClass || !loaderClass) {
        clearException(env, "JNI_OnLoad: java.lang.Class");
        return false;
    }
    jmethodID getLoader =
        env->GetMethodID(classClass.get(), "getClassLoader", "()Ljava/lang/ClassLoader;");
    // A method ID is not a reference and needs no release; forgetVm leaves it, and findClass
    // checks classLoader before using it.
    s.loadClass =
        env->GetMethodID(loaderClass.get(), "loadClass", "(Ljava/lang/String;)Ljava/lang/Class;");
    if (!getLoader || !s.loadClass) {
        clearException(env, "JNI_OnLoad: ClassLoader.loadClass");
        return false;
    }
    LocalRef<jobject> loader(env, env->CallObjectMethod(anchor, getLoader));
    // getClassLoader may return null without throwing, as it does for classes of the boot loader,
    // so both outcomes are checked.
    if (clearException(env, "JNI_OnLoad: getClassLoader") || !loader)
        return false;
    // The local reference ends with this scope, while later calls on other threads need the
    // loader, hence the global one.
    s.classLoader = env->NewGlobalRef(loader.get());
    return s.classLoader != nullptr;
}

void forgetVm(JNIEnv* env) {
    VmState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (auto& [path, cls] : s.classes)
        env->DeleteGlobalRef(cls);
    s.classes.clear();
    if (s.classLoader)
        env->DeleteGlobalRef(s.classLoader);
    s.classLoader = nullptr;
    s.vm = nullptr;
}

JavaVM* vm() {
    VmState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.vm;
}

JNIEnv* currentEnv() {
    JavaVM* machine = vm();
    if (!machine)
        return nullptr;
    void* env = nullptr;
    // GetEnv only asks and never attaches: a detached thread gets JNI_EDETACHED here, and so
    // nullptr.
    if (machine->GetEnv(&env, JNI_VERSION_1_6) != JNI_OK)
        return nullptr;
    return static_cast<JNIEnv*>(env);
}

jclass findClass(JNIEnv* env, const std::string& classPath) {
    if (!env || classPath.empty())
        return nullptr;
    VmState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The lock is held from this lookup until the class is stored, so two threads asking for the
    // same path cannot each create a global reference. The key is the path with slashes, as the
    // caller wrote it.
    auto cached = s.classes.find(classPath);
    if (cached != s.classes.end())
        return cached->second;
    if (!s.classLoader)
        return nullptr;
    // The loader wants binary names: dots, not slashes.
    std::string binaryName = classPath;
    // "com/x/Name" becomes "com.x.Name".
    for (char& c : binaryName) {
        if (c == '/')
            c = '.';
    }
    LocalRef<jstring> name(env, env->NewStringUTF(binaryName.c_str()));
    if (!name) {
        clearException(env, "findClass: class name");
        return nullptr;
    }
    LocalRef<jobject> found(env, env->CallObjectMethod(s.classLoader, s.loadClass, name.get()));
    if (env->ExceptionCheck()) {
        // A missing class is an answer, not a fault: the caller reports "not found".
        env->ExceptionClear();
        // A miss is not remembered, so the next call for this path asks the loader again.
        return nullptr;
    }
    if (!found)
        return nullptr;
    jclass global = static_cast<jclass>(env->NewGlobalRef(found.get()));
    if (global)
        s.classes[classPath] = global;
    return global;
}

bool clearException(JNIEnv* env, const char* where) {
    if (!env || !env->ExceptionCheck())
        return false;
    jthrowable thrown = env->ExceptionOccurred();
    // Cleared before the description is fetched, because FindClass and the toString call below may
    // not run with an exception pending.
    env->ExceptionClear();
    std::string text = "(no description)";
    if (thrown) {
        LocalRef<jthrowable> throwable(env, thrown);
        LocalRef<jclass> objectClass(env, env->FindClass("java/lang/Object"));
        jmethodID toString =
            objectClass ? env->GetMethodID(objectClass.get(), "toString", "()Ljava/lang/String;")
                        : nullptr;
        if (toString) {
            LocalRef<jstring> description(
                env, static_cast<jstring>(env->CallObjectMethod(throwable.get(), toString)));
            if (env->ExceptionCheck()) {
                // toString can itself throw; that second exception is dropped and the placeholder
                // text is logged.
                env->ExceptionClear();
            } else if (description) {
                const char* chars = env->GetStringUTFChars(description.get(), nullptr);
                if (chars) {
                    text = chars;
                    env->ReleaseStringUTFChars(description.get(), chars);
                }
            }
        }
    }
    engine::logWarning("jni: %s: Java exception %s", where, text.c_str());
    return true;
}

}  // namespace jni
