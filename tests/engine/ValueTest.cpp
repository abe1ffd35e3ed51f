/*
 * Checks a variant value that holds nothing, a bool, a number, a string, a list or a map: how each
 * kind converts to the others, how containers copy, move and compare, and what asking for the
 * wrong kind of container gives. Conversions run from a table, one row per value with the four
 * answers expected of it. The container tests write through the references that the accessors
 * return, then look at the value again to see whether the write stuck.
 */
#include <gtest/gtest.h>

#include "engine/base/Value.h"

namespace {

using engine::Value;
using engine::ValueMap;
using engine::ValueVector;

TEST(Value, ScalarConversionsFollowPropertyListRules) {
    struct Case {
        Value value;
        int asInt;
        double asDouble;
        bool asBool;
        std::string asString;
    };
    // Numbers lose their fraction towards zero (-3.9 gives -3) and stop at the limit of int (1e300
    // gives INT32_MAX). Text is read as a number and as a truth value separately: "YES" is 0 yet
    // true. Blanks around a number are skipped when converting but kept in the string.
    const Case cases[] = {
        {Value("12"), 12, 12.0, true, "12"},    {Value(" 7 "), 7, 7.0, true, " 7 "},
        {Value("2.75"), 2, 2.75, true, "2.75"}, {Value("abc"), 0, 0.0, false, "abc"},
        {Value("true"), 0, 0.0, true, "true"},  {Value("YES"), 0, 0.0, true, "YES"},
        {Value("0"), 0, 0.0, false, "0"},       {Value(""), 0, 0.0, false, ""},
        {Value(1), 1, 1.0, true, "1"},          {Value(0.5), 0, 0.5, true, "0.5"},
        {Value(-3.9), -3, -3.9, true, "-3.9"},  {Value(1e300), INT32_MAX, 1e300, true, "1e+300"},
        {Value(true), 1, 1.0, true, "true"},    {Value(false), 0, 0.0, false, "false"},
        {Value(), 0, 0.0, false, ""},           {Value(ValueVector{Value(1)}), 0, 0.0, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asString);
        EXPECT_EQ(c.value.asInt(), c.asInt);
        EXPECT_DOUBLE_EQ(c.value.asDouble(), c.asDouble);
        EXPECT_EQ(c.value.asBool(), c.asBool);
        EXPECT_EQ(c.value.asString(), c.asString);
    }
    // Too large for 32 bits, so the text must not pass through int on its way.
    EXPECT_EQ(Value("9000000000").asInt64(), 9000000000LL);
}

TEST(Value, NestedContainersCopyDeeplyAndCompareByContent) {
    ValueMap inner{{"name", Value("ring")}, {"sizes", Value(ValueVector{Value(1), Value(2.5)})}};
    Value original(ValueMap{{"inner", Value(inner)}, {"count", Value(3)}});
    Value copy = original;
    EXPECT_EQ(copy, original);

    copy.asValueMap()["inner"].asValueMap()["name"] = Value("square");
    EXPECT_EQ(original.asValueMap().at("inner").asValueMap().at("name").asString(), "ring");
    EXPECT_NE(copy, original);

    Value moved = std::move(copy);
    EXPECT_TRUE(copy.isNull());  // NOLINT(bugprone-use-after-move): moved-from is defined empty
    EXPECT_EQ(moved.asValueMap().at("inner").asValueMap().at("sizes").asValueVector().size(), 2u);
    // Whole and fractional numbers compare by amount, but a number never equals its text.
    EXPECT_EQ(Value(2), Value(2.0));
    EXPECT_NE(Value(2), Value("2"));
}

TEST(Value, WrongKindContainerAccessAnswersEmptyAndStaysEmpty) {
    Value text("not a list");
    EXPECT_TRUE(text.asValueVector().empty());
    EXPECT_TRUE(text.asValueMap().empty());
    text.asValueMap()["leak"] = Value(1);  // writing into the stand-in must not stick
    EXPECT_TRUE(text.asValueMap().empty());
    EXPECT_EQ(text.getType(), Value::Type::STRING);
}

}  // namespace
