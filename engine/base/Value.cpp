/*
 * Implements a variant that holds nothing, a scalar, a string, or a heap-allocated vector or map
 * that it owns. The type tag decides which member counts, and a container pointer is set only
 * under its own tag; copying, moving and clearing all keep that pairing. The as... readers convert
 * where they can and otherwise return zero, false or something empty, so reading the wrong type
 * does not fail.
 */
#include "engine/base/Value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

namespace engine {

const Value Value::Null;

namespace {

const ValueVector kEmptyVector;
const ValueMap kEmptyMap;

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Parses the whole text (blanks around it and a leading '+' allowed) as a number of type T;
// false when it is not one.
template <typename T>
bool parseWhole(const std::string& text, T& out) {
    const std::string t = trimmed(text);
    if (t.empty())
        return false;
    const char* begin = t.data();
    // std::from_chars takes a leading '-' but not a '+'.
    if (*begin == '+')
        ++begin;
    const auto result = std::from_chars(begin, t.data() + t.size(), out);
    // The end must be reached as well: "12abc" parses 12 but stops early and is refused. Overflow
    // is refused through the error code.
    return result.ec == std::errc() && result.ptr == t.data() + t.size();
}

bool parseDouble(const std::string& text, double& out) {
    return parseWhole(text, out);
}

bool parseInt64(const std::string& text, int64_t& out) {
    return parseWhole(text, out);
}

// Out-of-range and NaN conversions are undefined for casts; clamp instead.
int64_t clampToInt64(double v) {
    if (std::isnan(v))
        return 0;
    // The constant is 2^63, one more than the largest int64_t, which a double cannot hold exactly;
    // hence >= and not >.
    if (v >= 9.2233720368547758e18)
        return std::numeric_limits<int64_t>::max();
    if (v <= -9.2233720368547758e18)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}

std::string lowercase(std::string text) {
    // The unsigned char parameter matters: std::tolower is undefined for negative values other
    // than EOF, which plain char can produce for non-ASCII bytes.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

Value::Value() = default;
Value::Value(int v) : _type(Type::INTEGER) {
    _scalar.i = v;
}
Value::Value(int64_t v) : _type(Type::INTEGER) {
    _scalar.i = v;
}
Value::Value(double v) : _type(Type::DOUBLE) {
    _scalar.d = v;
}
Value::Value(float v) : _type(Type::DOUBLE) {
    // Widening keeps the float's rounding, so 0.1f reads back as 0.10000000149011612 and not 0.1.
    _scalar.d = v;
}
Value::Value(bool v) : _type(Type::BOOLEAN) {
    _scalar.b = v;
}
// Without this overload a string literal would pick the bool constructor, as pointer to bool is a
// built-in conversion. A null pointer becomes an empty string.
Value::Value(const char* v) : _type(Type::STRING), _string(v ? v : "") {}
Value::Value(std::string v) : _type(Type::STRING), _string(std::move(v)) {}
Value::Value(ValueVector v) : _type(Type::VECTOR), _vector(new ValueVector(std::move(v))) {}
Value::Value(ValueMap v) : _type(Type::MAP), _map(new ValueMap(std::move(v))) {}

Value::Value(const Value& other) {
    copyFrom(other);
}

Value::Value(Value&& other) noexcept
    : _type(other._type),
      _scalar(other._scalar),
      _string(std::move(other._string)),
      _vector(std::exchange(other._vector, nullptr)),
      _map(std::exchange(other._map, nullptr)) {
    // The source gave up its pointers, so its tag must go too; a leftover VECTOR or MAP tag would
    // make the accessors dereference null.
    other._type = Type::NONE;
}

Value& Value::operator=(const Value& other) {
    if (this != &other) {
        // Copies before anything is freed, so assigning a value from inside its own container, as
        // in v = v.asValueVector()[0], works, and a failed allocation leaves the target unchanged.
        Value copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Value& Value::operator=(Value&& other) noexcept {
    if (this != &other) {
        clear();
        _type = other._type;
        _scalar = other._scalar;
        _string = std::move(other._string);
        _vector = std::exchange(other._vector, nullptr);
        _map = std::exchange(other._map, nullptr);
        other._type = Type::NONE;
    }
    return *this;
}

Value::~Value() {
    clear();
}

void Value::clear() {
    // Deleting a container destroys the values in it, which clear themselves the same way down the
    // tree.
    delete _vector;
    delete _map;
    _vector = nullptr;
    _map = nullptr;
    _string.clear();
    _scalar.i = 0;
    _type = Type::NONE;
}

// Deep copy. It overwrites the pointers without freeing them, so it may run only on an object that
// owns nothing yet.
void Value::copyFrom(const Value& other) {
    _type = other._type;
    _scalar = other._scalar;
    _string = other._string;
    _vector = other._vector ? new ValueVector(*other._vector) : nullptr;
    _map = other._map ? new ValueMap(*other._map) : nullptr;
}

int64_t Value::asInt64() const {
    switch (_type) {
        case Type::INTEGER:
            return _scalar.i;
        case Type::DOUBLE:
            return clampToInt64(_scalar.d);
        case Type::BOOLEAN:
            return _scalar.b ? 1 : 0;
        case Type::STRING: {
            int64_t i = 0;
            // Integers are tried first because a double is exact only up to 2^53:
            // "9007199254740993" would lose its last digit. Text such as "12.7" then goes through
            // the double and truncates to 12.
            if (parseInt64(_string, i))
                return i;
            double d = 0;
            return parseDouble(_string, d) ? clampToInt64(d) : 0;
        }
        default:
            return 0;
    }
}

int Value::asInt() const {
    const int64_t v = asInt64();
    // Saturates where a plain cast would lose high bits: 3000000000 gives 2147483647.
    return static_cast<int>(
        std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

double Value::asDouble() const {
    switch (_type) {
        case Type::INTEGER:
            return static_cast<double>(_scalar.i);
        case Type::DOUBLE:
            return _scalar.d;
        case Type::BOOLEAN:
            return _scalar.b ? 1.0 : 0.0;
        case Type::STRING: {
            double d = 0;
            return parseDouble(_string, d) ? d : 0.0;
        }
        default:
            return 0.0;
    }
}

float Value::asFloat() const {
    return static_cast<float>(asDouble());
}

bool Value::asBool() const {
    switch (_type) {
        case Type::INTEGER:
            return _scalar.i != 0;
        case Type::DOUBLE:
            return _scalar.d != 0.0;
        case Type::BOOLEAN:
            return _scalar.b;
        case Type::STRING: {
            // Blanks and case are ignored, so " YES " is true. Other text counts only as a
            // non-zero number: "2" is true, while "0.0", "on" and an empty string are false.
            const std::string t = lowercase(trimmed(_string));
            if (t == "true" || t == "yes")
                return true;
            double d = 0;
            return parseDouble(t, d) && d != 0.0;
        }
        default:
            return false;
    }
}

std::string Value::asString() const {
    switch (_type) {
        case Type::INTEGER:
            return std::to_string(_scalar.i);
        case Type::DOUBLE: {
            // Shortest text that reads back as the same double: 0.5 -> "0.5", not "0.500000".
            char buffer[32];
            const auto result = std::to_chars(buffer, buffer + sizeof buffer, _scalar.d);
            // std::to_chars writes no terminator, so the end pointer sets the length. Whole
            // numbers come out without a point: 2.0 gives "2".
            return std::string(buffer, result.ptr);
        }
        case Type::BOOLEAN:
            return _scalar.b ? "true" : "false";
        case Type::STRING:
            return _string;
        default:
            return {};
    }
}

const ValueVector& Value::asValueVector() const {
    // The reference is to this value's own storage or to a shared constant, so it must not outlive
    // the value or a change of its type.
    return _type == Type::VECTOR ? *_vector : kEmptyVector;
}

const ValueMap& Value::asValueMap() const {
    return _type == Type::MAP ? *_map : kEmptyMap;
}

// A mutable empty stand-in is cleared on every hand-out, so what one caller wrote into it
// never shows up for the next.
ValueVector& Value::asValueVector() {
    if (_type == Type::VECTOR)
        return *_vector;
    // One per thread, so threads do not share it. Writes to it never reach this value, and a
    // reference kept from an earlier mismatch on the same thread sees the same object emptied.
    static thread_local ValueVector scratch;
    scratch.clear();
    return scratch;
}

ValueMap& Value::asValueMap() {
    if (_type == Type::MAP)
        return *_map;
    static thread_local ValueMap scratch;
    scratch.clear();
    return scratch;
}

bool Value::operator==(const Value& other) const {
    const bool numeric = (_type == Type::INTEGER || _type == Type::DOUBLE) &&
                         (other._type == Type::INTEGER || other._type == Type::DOUBLE);
    // Integer 2 equals double 2.0, but boolean true does not equal integer 1. Two integers skip
    // this path and compare exactly, without rounding to double.
    if (numeric && _type != other._type) {
        return asDouble() == other.asDouble();
    }
    if (_type != other._type)
        return false;
    switch (_type) {
        case Type::NONE:
            return true;
        case Type::INTEGER:
            return _scalar.i == other._scalar.i;
        case Type::DOUBLE:
            return _scalar.d == other._scalar.d;
        case Type::BOOLEAN:
            return _scalar.b == other._scalar.b;
        case Type::STRING:
            return _string == other._string;
        case Type::VECTOR:
            // Equal tags guarantee that both pointers are set; the comparison goes by content,
            // element by element.
            return *_vector == *other._vector;
        case Type::MAP:
            return *_map == *other._map;
    }
    return false;
}

}  // namespace engine
