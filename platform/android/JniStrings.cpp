/*
 * Converts texts between UTF-8 and UTF-16 one code point at a time, with rapidjson's decoders and
 * encoders. Both directions run the same loop: decode from a stream that stops at the end of the
 * text, then move past what was read, or past a single unit if it was malformed. Lengths are
 * passed explicitly, so a NUL inside a text does not cut it short.
 */
#include "platform/android/JniStrings.h"

#include <rapidjson/encodings.h>
#include <rapidjson/stringbuffer.h>

#include <cstdint>

namespace {

using Utf16 = rapidjson::UTF16<uint16_t>;
using Utf8 = rapidjson::UTF8<char>;
constexpr unsigned kReplacement = 0xFFFD;

// A bounded input stream for rapidjson's decoders (texts may hold NUL characters).
template <typename CharType>
struct BoundedStream {
    using Ch = CharType;
    const Ch* current;
    const Ch* end;
    // Past the end it yields 0, which is neither a UTF-8 continuation byte nor a low surrogate, so
    // a sequence cut off at the end fails to decode.
    Ch Peek() const { return current < end ? *current : Ch(0); }
    Ch Take() { return current < end ? *current++ : Ch(0); }
};

}  // namespace

namespace jni {

jstring toJavaString(JNIEnv* env, const std::string& utf8) {
    rapidjson::GenericStringBuffer<Utf16> out;
    const char* data = utf8.data();
    const char* end = data + utf8.size();
    while (data < end) {
        BoundedStream<char> in{data, end};
        unsigned codepoint = 0;
        if (Utf8::Decode(in, &codepoint) && codepoint <= 0x10FFFF) {
            data = in.current;
        } else {
            // Resynchronise at the next byte.
            codepoint = kReplacement;
            // Only one byte is skipped, so valid text after a bad byte survives: the bytes C3 28
            // give U+FFFD and then "(".
            ++data;
        }
        Utf16::Encode(out, codepoint);
    }
    // GetSize counts bytes and NewString wants UTF-16 units: U+1F600 takes 4 bytes and so has
    // length 2.
    return env->NewString(reinterpret_cast<const jchar*>(out.GetString()),
                          static_cast<jsize>(out.GetSize() / sizeof(uint16_t)));
}

std::string fromJavaString(JNIEnv* env, jstring text) {
    if (!text)
        return {};
    const jsize length = env->GetStringLength(text);
    const jchar* chars = env->GetStringChars(text, nullptr);
    if (!chars)
        return {};
    rapidjson::GenericStringBuffer<Utf8> out;
    const uint16_t* data = reinterpret_cast<const uint16_t*>(chars);
    const uint16_t* end = data + length;
    while (data < end) {
        BoundedStream<uint16_t> in{data, end};
        unsigned codepoint = 0;
        if (Utf16::Decode(in, &codepoint)) {
            data = in.current;
        } else {
            codepoint = kReplacement;
            // A high surrogate followed by "A" gives U+FFFD, and "A" is then decoded by itself.
            ++data;
        }
        Utf8::Encode(out, codepoint);
    }
    env->ReleaseStringChars(text, chars);
    return std::string(out.GetString(), out.GetSize());
}

}  // namespace jni
