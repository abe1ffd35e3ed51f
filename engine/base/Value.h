// Dynamic value type for property lists, converted JSON and bridge payloads.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

class Value;
using ValueVector = std::vector<Value>;
using ValueMap = std::unordered_map<std::string, Value>;

// Holds nothing, a text, an integer, a double, a boolean, a list or a map. The as...()
// accessors convert between scalar kinds the way property lists expect ("12" -> 12,
// 1 -> "1", "true"/"yes"/non-zero -> true); a list or map asked for the wrong kind answers empty.
class Value {
  public:
    enum class Type { NONE, INTEGER, DOUBLE, BOOLEAN, STRING, VECTOR, MAP };

    Value();
    explicit Value(int v);
    explicit Value(int64_t v);
    explicit Value(double v);
    explicit Value(float v);
    explicit Value(bool v);
    explicit Value(const char* v);
    explicit Value(std::string v);
    explicit Value(ValueVector v);
    explicit Value(ValueMap v);
    Value(const Value& other);
    Value(Value&& other) noexcept;
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;
    ~Value();

    Type getType() const { return _type; }
    bool isNull() const { return _type == Type::NONE; }

    int asInt() const;
    int64_t asInt64() const;
    float asFloat() const;
    double asDouble() const;
    bool asBool() const;
    std::string asString() const;
    // These return an empty static container when the value is not of that kind.
    const ValueVector& asValueVector() const;
    const ValueMap& asValueMap() const;
    ValueVector& asValueVector();
    ValueMap& asValueMap();

    bool operator==(const Value& other) const;
    bool operator!=(const Value& other) const { return !(*this == other); }

    static const Value Null;

  private:
    void clear();
    void copyFrom(const Value& other);

    Type _type = Type::NONE;
    union {
        int64_t i;
        double d;
        bool b;
    } _scalar{};
    std::string _string;
    ValueVector* _vector = nullptr;
    ValueMap* _map = nullptr;
};

}  // namespace engine
