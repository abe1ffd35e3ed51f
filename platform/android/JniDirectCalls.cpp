/*
 * Calls Java methods named at run time and reports the outcome as a Status. Both functions take
 * the calling thread's environment, find the class through jni::findClass, then look up the method
 * and call it without arguments. An exception thrown by the called method is logged and cleared
 * and still counts as OK, because the Status tells whether the call could be made, not how it
 * ended.
 */
#include "platform/android/JniDirectCalls.h"

#include "engine/base/Log.h"
#include "platform/android/JniEnvironment.h"

IPlatformDirectCalls::Status JniDirectCalls::callVoidMethod(const std::string& classPath,
                                                            const std::string& method,
                                                            const std::string& signature,
                                                            bool isStatic) {
    JNIEnv* env = jni::currentEnv();
    // A thread not attached to the VM gets the same answer as a missing class.
    if (!env)
        return Status::CLASS_NOT_FOUND;
    jclass cls = jni::findClass(env, classPath);
    if (!cls)
        return Status::CLASS_NOT_FOUND;
    const std::string where = classPath + "." + method;
    if (isStatic) {
        // The call below passes no arguments, so the signature has to be one that takes none, such
        // as "()V".
        jmethodID id = env->GetStaticMethodID(cls, method.c_str(), signature.c_str());
        if (!id) {
            env->ExceptionClear();  // NoSuchMethodError: the answer is "not found"
            return Status::METHOD_NOT_FOUND;
        }
        env->CallStaticVoidMethod(cls, id);
        jni::clearException(env, where.c_str());
        return Status::OK;
    }
    jmethodID id = env->GetMethodID(cls, method.c_str(), signature.c_str());
    if (!id) {
        // The failed lookup left an exception pending, and the caller's next JNI call needs it
        // gone.
        env->ExceptionClear();
        return Status::METHOD_NOT_FOUND;
    }
    // An instance made without running a constructor, as the platform classes expect.
    jni::LocalRef<jobject> instance(env, env->AllocObject(cls));
    // AllocObject gives null with an exception pending for a class that cannot be instantiated,
    // such as an abstract one or an interface.
    if (!instance) {
        jni::clearException(env, where.c_str());
        return Status::INSTANCE_FAILED;
    }
    env->CallVoidMethod(instance.get(), id);
    jni::clearException(env, where.c_str());
    return Status::OK;
}

IPlatformDirectCalls::Status JniDirectCalls::callStaticBooleanMethod(const std::string& classPath,
                                                                     const std::string& method,
                                                                     const std::string& signature,
                                                                     bool& result) {
    JNIEnv* env = jni::currentEnv();
    if (!env)
        return Status::CLASS_NOT_FOUND;
    jclass cls = jni::findClass(env, classPath);
    if (!cls)
        return Status::CLASS_NOT_FOUND;
    jmethodID id = env->GetStaticMethodID(cls, method.c_str(), signature.c_str());
    if (!id) {
        env->ExceptionClear();
        // `result` is left untouched on the "not found" answers; only an OK return writes it.
        return Status::METHOD_NOT_FOUND;
    }
    const jboolean answer = env->CallStaticBooleanMethod(cls, id);
    const std::string where = classPath + "." + method;
    // Checked before `answer` is used, because the value returned by a call that threw means
    // nothing. Such a call gives false.
    if (jni::clearException(env, where.c_str())) {
        result = false;
        return Status::OK;
    }
    result = answer == JNI_TRUE;
    return Status::OK;
}
