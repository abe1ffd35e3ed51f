/*
 * Language files are written to a test folder, loaded into the handler's static table and read
 * back, with and without placeholders filled. Each load merges one file into the table, trying the
 * requested language first and the default language next. The table outlives a single load, so
 * later steps of a test see the keys of earlier ones until the recorded language changes.
 */
#include <gtest/gtest.h>

#include "CommonModule/Localization/LocalizationHandler.h"
#include "CommonModuleFixture.h"

namespace {

using commontest::CommonModuleFixture;

struct LocalizationHandlerTest : CommonModuleFixture {
    void SetUp() override {
        CommonModuleFixture::SetUp();
        // The base set-up runs first because the paths are built from its folder. Clearing the
        // search paths leaves the resource root as the place where files are looked for.
        engine::FileUtils::getInstance()->setResourceRoot(folder / "res/");
        engine::FileUtils::getInstance()->setSearchPaths({});
        LocalizationHandler::setDefaultLanguage("en");
    }
    void texts(const std::string& name, const std::string& json) {
        folder.write("res/data/" + name, json);
    }
    // Reads the stored text as it is, without filling placeholders.
    static std::string lookup(const char* key) {
        return LocalizationHandler::_getLocalizedValue(key);
    }
};

TEST_F(LocalizationHandlerTest, DeviceLanguageFallsBackToTheDefaultAndLaterFilesWin) {
    texts("GameText_en.json", R"({"Hello":"Hello","Shared":"from game","Count":3})");
    // Only the English file exists, so the request for "de" is met by the default set in SetUp().
    // The number 3 becomes readable as text.
    EXPECT_TRUE(LocalizationHandler::loadLanguageFile("data/", "GameText", "de"));
    EXPECT_EQ(lookup("Hello"), "Hello");
    EXPECT_EQ(lookup("Count"), "3");
    EXPECT_EQ(LocalizationHandler::getVariableToken(), "__val");

    texts("Extra_de.json", R"({"Shared":"aus Extra","Only":"nur hier"})");
    EXPECT_TRUE(LocalizationHandler::loadLanguageFile("data/", "Extra", "de"));
    EXPECT_EQ(lookup("Shared"), "aus Extra");
    EXPECT_EQ(lookup("Hello"), "Hello") << "a load never removes keys";

    // A failed load returns false and leaves the table alone, as the next line shows.
    EXPECT_FALSE(LocalizationHandler::loadLanguageFile("data/", "Missing", "de"));
    EXPECT_EQ(lookup("Only"), "nur hier");
    EXPECT_EQ(lookup("Absent"), "");

    // Switching the recorded language empties the table; recording the same one keeps it.
    LocalizationHandler::setCurrentLanguage(LocalizationHandler::Language::ENGLISH);
    // The loads above asked for "de" without recording it: English still counts as the current
    // language here, so the table survives.
    EXPECT_EQ(lookup("Hello"), "Hello");
    LocalizationHandler::setCurrentLanguage(LocalizationHandler::Language::GERMAN);
    EXPECT_EQ(lookup("Hello"), "");
}

TEST_F(LocalizationHandlerTest, PlaceholdersAreFilledFirstOccurrenceFirst) {
    texts("GameText_en.json", R"({
        "one":"Level __val1", "twice":"__val1 and __val1", "two":"__val2 of __val1",
        "ten":"__val10 then __val1"})");
    ASSERT_TRUE(LocalizationHandler::loadLanguageFile("data/", "GameText", "en"));
    // count limits how many arguments are used, and an empty or null argument ends or prevents the
    // filling: with a null first argument even __val2 stays, although "10" was given. An argument
    // replaces one occurrence, so "twice" keeps its second placeholder. Matching is plain text
    // search, so __val1 is found inside __val10 and 7 turns it into 70.
    struct Case {
        const char* key;
        int count;
        const char* a1;
        const char* a2;
        const char* expected;
    } cases[] = {
        {"one", 1, "5", nullptr, "Level 5"},        {"one", 0, "5", nullptr, "Level __val1"},
        {"one", 1, "", nullptr, "Level __val1"},    {"twice", 1, "x", nullptr, "x and __val1"},
        {"two", 2, "9", "10", "10 of 9"},           {"two", 2, nullptr, "10", "__val2 of __val1"},
        {"ten", 1, "7", nullptr, "70 then __val1"}, {"missing", 1, "7", nullptr, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LocalizationHandler::getLocalizedValue(c.key, c.count, c.a1, c.a2), c.expected)
            << c.key << " " << c.count;
    }
    std::string out;
    // Comparing addresses proves that this overload returns the caller's own string and not a
    // copy.
    EXPECT_EQ(&LocalizationHandler::getLocalizedValue("one", out, 1, "2"), &out);
    EXPECT_EQ(out, "Level 2");
}

}  // namespace
