/*
 * Wraps the direct calls to the platform side and adds small JSON, string and date helpers. Both
 * direct calls go through the interface NativeBridge hands out, and when that is null they return
 * a fixed answer instead of failing. The helpers keep no state between calls.
 */
#include "Common/CommonModuleUtils.h"

#include <cctype>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <new>

#include "Common/BridgeContract.h"
#include "Common/NativeBridge.h"
#include "Common/ParseModuleUtils.h"
#include "engine/base/Log.h"

const std::string CommonModuleUtils::platformClassPath = BridgeContract::kCommonModuleUtilsClass;

bool CommonModuleUtils::setupPlatformModule(const std::string& className,
                                            const std::string& methodName, bool isStatic) {
    if (className.empty())
        return false;
    IPlatformDirectCalls* calls = NativeBridge::getDirectCalls();
    if (!calls) {
        engine::logWarning("CommonModuleUtils::setupPlatformModule: no platform side for %s",
                           className.c_str());
        // The same rule as at the end of the method: a static start-up counts as done, an instance
        // one does not.
        return isStatic;
    }
    const auto status =
        calls->callVoidMethod(className, methodName, BridgeContract::kVoidSignature, isStatic);
    engine::log(engine::LogLevel::Debug, "bridge: direct call %s.%s -> %d", className.c_str(),
                methodName.c_str(), static_cast<int>(status));
    // A static start-up counts as done even when the method is missing.
    return isStatic || status == IPlatformDirectCalls::Status::OK;
}

bool CommonModuleUtils::isConnectedToNetwork() {
    IPlatformDirectCalls* calls = NativeBridge::getDirectCalls();
    if (!calls)
        return false;
    bool connected = false;
    const auto status = calls->callStaticBooleanMethod(
        platformClassPath, BridgeContract::kIsConnectedToInternetMethod,
        BridgeContract::kBooleanSignature, connected);
    // The flag counts only after a successful call, so a failed call reads as offline.
    return status == IPlatformDirectCalls::Status::OK && connected;
}

engine::ValueMap CommonModuleUtils::convertDocumentToCObject(const std::string& text) {
    const engine::Value root = ParseModuleUtils::convertDocumentToCObject(text.c_str());
    // A root that is not a dictionary, such as an array, gives an empty map, which a caller cannot
    // tell from an empty object.
    return root.getType() == engine::Value::Type::MAP ? root.asValueMap() : engine::ValueMap();
}

std::string CommonModuleUtils::getStdStringWithFormat(const char* format, ...) {
    constexpr std::size_t kBufferSize = 102400;
    if (!format)
        return "";
    // A failed allocation gives null here instead of throwing, and the caller then gets an empty
    // string.
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kBufferSize]);
    if (!buffer)
        return "";
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(buffer.get(), kBufferSize, format, args);
    va_end(args);
    // Only a formatting error is negative. For output that is too long, vsnprintf returns the full
    // length and leaves the cut, terminated text in the buffer.
    if (written < 0)
        return "";
    return std::string(buffer.get());
}

std::string CommonModuleUtils::toLower(const std::string& text) {
    std::string result = text;
    for (char& c : result) {
        const unsigned char byte = static_cast<unsigned char>(c);
        // Only the ASCII letters change, for example 'Q' (81) becomes 81 - 65 + 97 = 113, 'q'.
        // Bytes of multi-byte UTF-8 characters stay as they are.
        if (byte >= 'A' && byte <= 'Z')
            c = static_cast<char>(byte - 'A' + 'a');
    }
    return result;
}

bool CommonModuleUtils::strIcompare(const std::string& a, const std::string& b) {
    // Lower-casing keeps the length, so texts of different sizes can be rejected before any copy
    // is made.
    if (a.size() != b.size())
        return false;
    return a == b || toLower(a) == toLower(b);
}

double CommonModuleUtils::getCurrentTimeInSeconds() {
    return static_cast<double>(std::time(nullptr));
}

std::string CommonModuleUtils::getCurrentDateString() {
    return getDateString(std::time(nullptr));
}

std::string CommonModuleUtils::getDateString(std::time_t time) {
    std::tm utc{};
    if (!gmtime_r(&time, &utc))
        return "";
    // Months count from 0 and nothing is padded: 5 January 2025 gives "5_0_125". Such strings can
    // be compared for equality but do not sort by date.
    return getStdStringWithFormat("%d_%d_%d", utc.tm_mday, utc.tm_mon, utc.tm_year);
}
