// JniEnvironment: the process's JavaVM and the app's class loader, cached when the library is
// loaded. Classes are looked up through that loader, because FindClass on a thread the native
// side started sees only the system class loader and misses every class of the app.
#pragma once

#include <jni.h>

#include <string>

namespace jni {

// Called from JNI_OnLoad: keeps the VM and the class loader of `anchor`.
bool cacheVm(JavaVM* vm, JNIEnv* env, jclass anchor);
// Called from JNI_OnUnload: drops the cached global references.
void forgetVm(JNIEnv* env);
JavaVM* vm();

// The calling thread's environment, or nullptr when the thread is not attached to the VM.
JNIEnv* currentEnv();

// The class of that JNI path ("com/x/Name"), as a global reference kept for the process;
// nullptr (no exception left pending) when the class is missing.
jclass findClass(JNIEnv* env, const std::string& classPath);

// Clears a pending Java exception and logs it with `where`; true when there was one.
bool clearException(JNIEnv* env, const char* where);

// A local reference deleted when the scope ends, so loops never pile them up.
template <typename T>
class LocalRef {
  public:
    LocalRef(JNIEnv* env, T object) : _env(env), _object(object) {}
    ~LocalRef() {
        if (_object)
            _env->DeleteLocalRef(_object);
    }
    LocalRef(const LocalRef&) = delete;
    LocalRef& operator=(const LocalRef&) = delete;
    T get() const { return _object; }
    explicit operator bool() const { return _object != nullptr; }

  private:
    JNIEnv* _env;
    T _object;
};

}  // namespace jni
