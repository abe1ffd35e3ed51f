// JniStrings: texts between the engine's UTF-8 and Java strings. Java's own "UTF" calls speak
// modified UTF-8, which encodes characters outside the basic plane (emoji) differently from
// standard UTF-8, so texts cross as UTF-16 instead.
#pragma once

#include <jni.h>

#include <string>

namespace jni {

// A new local reference; invalid UTF-8 sequences become U+FFFD. nullptr when out of memory.
jstring toJavaString(JNIEnv* env, const std::string& utf8);
// Standard UTF-8; an unpaired surrogate becomes U+FFFD. Empty for a null string.
std::string fromJavaString(JNIEnv* env, jstring text);

}  // namespace jni
