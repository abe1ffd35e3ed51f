#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "Common/CommonModuleUtils.h"

namespace {

TEST(CommonModuleUtilsTest, CaseInsensitiveCompare) {
    EXPECT_TRUE(CommonModuleUtils::strIcompare("Abc", "aBC"));
    EXPECT_TRUE(CommonModuleUtils::strIcompare("bar_fill", "BAR_FILL"));
    EXPECT_FALSE(CommonModuleUtils::strIcompare("abc", "abcd"));
    EXPECT_FALSE(CommonModuleUtils::strIcompare("abc", "abd"));
    EXPECT_TRUE(CommonModuleUtils::strIcompare("", ""));
    // Only ASCII letters change case.
    EXPECT_EQ(CommonModuleUtils::toLower("\xC3\x84Z9"), "\xC3\x84z9");
}

TEST(CommonModuleUtilsTest, DateStringFollowsUtcMidnight) {
    // Local time 14 hours ahead of UTC must not move the date.
    const char* oldZone = std::getenv("TZ");
    const std::string savedZone = oldZone ? oldZone : "";
    setenv("TZ", "UTC-14", 1);
    tzset();
    // 2024-12-20 23:59:59 UTC and one second later.
    const std::time_t beforeMidnight = 1734739199;
    EXPECT_EQ(CommonModuleUtils::getDateString(beforeMidnight), "20_11_124");
    EXPECT_EQ(CommonModuleUtils::getDateString(beforeMidnight + 1), "21_11_124");
    // New year: the month counts from 0 and the year from 1900.
    EXPECT_EQ(CommonModuleUtils::getDateString(1735689600), "1_0_125");
    if (oldZone)
        setenv("TZ", savedZone.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(CommonModuleUtilsTest, FormattingCutsAtTheBufferSize) {
    EXPECT_EQ(CommonModuleUtils::getStdStringWithFormat("%s_%d", "gameId", 21), "gameId_21");
    const std::string longText(200000, 'x');
    EXPECT_EQ(CommonModuleUtils::getStdStringWithFormat("%s", longText.c_str()).size(), 102399u);
}

}  // namespace
