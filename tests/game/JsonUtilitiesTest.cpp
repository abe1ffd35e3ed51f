/*
 * Checks the helpers that stand between raw text and the game: conversion of JSON to engine
 * values, flag and form encoding, the cache files and the two ways of parsing an object. The cache
 * tests write packaged and cached copies into the test folders and call loadlocalconfig again
 * after each change to see which copy wins. The last test runs every text through both visited()
 * and parsed(), which produce the same kind of log, so the whole-text parse serves as the
 * reference for the visiting one.
 */
#include <gtest/gtest.h>

#include "Common/FormBody.h"
#include "Common/JsonCache.h"
#include "Common/JsonReader.h"
#include "Common/ParseModuleUtils.h"
#include "Common/UpdateVersion.h"
#include "GameTestEnvironment.h"

namespace {

TEST(ParseModuleUtils, ConvertsJsonValuesToEngineValues) {
    const auto root = ParseModuleUtils::convertDocumentToCObject(
        R"({"i":7,"d":7.5,"big":4000000000,"n":null,"t":true,"s":"x","l":[1,"a"],"a":1,"a":2})");
    const auto& map = root.asValueMap();
    EXPECT_EQ(map.at("i").getType(), engine::Value::Type::INTEGER);
    EXPECT_EQ(map.at("d").getType(), engine::Value::Type::DOUBLE);
    // 4000000000 is above the largest int, 2147483647, so it becomes a double and keeps its value.
    EXPECT_EQ(map.at("big").getType(), engine::Value::Type::DOUBLE);
    // JSON null becomes an empty string, so a caller can read the member as text but cannot tell
    // it from "".
    EXPECT_EQ(map.at("n").getType(), engine::Value::Type::STRING);
    EXPECT_EQ(map.at("n").asString(), "");
    EXPECT_TRUE(map.at("t").asBool());
    EXPECT_EQ(map.at("l").asValueVector().size(), 2u);
    // Of two members with the same name the later one wins here, 2 and not 1. CatalogueReader does
    // the opposite and takes the first.
    EXPECT_EQ(map.at("a").asInt(), 2);
    EXPECT_TRUE(ParseModuleUtils::convertDocumentToCObject("{").isNull());
    // A null pointer is accepted and gives the same null value as a broken text.
    EXPECT_TRUE(ParseModuleUtils::convertDocumentToCObject(nullptr).isNull());
}

TEST(ParseModuleUtils, AnEscapedSurrogateWithoutItsOtherHalfReadsAsTheReplacementCharacter) {
    // What a payload from Java may carry: the dictionary stays, the lone half becomes U+FFFD.
    const struct {
        const char* json;
        // The expected UTF-8 bytes; EF BF BD is U+FFFD. Some literals are split because a hex
        // escape takes in every hex digit that follows: written together, \xBD and the letter b
        // would be read as one escape.
        const char* text;
    } cases[] = {
        {R"({"share":"a\ud800b","n":1})",
         "a\xEF\xBF\xBD"
         "b"},
        {R"({"share":"\uDC00\ud83d"})", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {R"({"share":"\ud800\u0041"})",
         "\xEF\xBF\xBD"
         "A"},
        {R"({"share":"\ud83d\ude00"})", "\xF0\x9F\x98\x80"},  // a pair stays one character
        {R"({"share":"\\ud800"})", "\\ud800"},                // an escaped backslash, then text
    };
    for (const auto& c : cases) {
        const auto root = ParseModuleUtils::convertDocumentToCObject(c.json);
        ASSERT_EQ(root.getType(), engine::Value::Type::MAP) << c.json;
        EXPECT_EQ(root.asValueMap().at("share").asString(), c.text) << c.json;
    }
    // The member after the damaged string is still read, so the repair does not shift or cut the
    // rest of the text.
    EXPECT_EQ(ParseModuleUtils::convertDocumentToCObject(R"({"share":"a\ud800b","n":1})")
                  .asValueMap()
                  .at("n")
                  .asInt(),
              1);
}

TEST(UpdateVersionFlags, FirstCharacterOneMeansYes) {
    EXPECT_FALSE(UpdateVersion::isFlagYes("0"));
    EXPECT_FALSE(UpdateVersion::isFlagYes(""));
    // Only the first character decides, so "10" counts as yes although it is not "1".
    EXPECT_TRUE(UpdateVersion::isFlagYes("10"));
    EXPECT_TRUE(UpdateVersion::isFlagYes("1"));
}

TEST(FormBody, PlainTokensStayAndOtherBytesAreEncoded) {
    EXPECT_EQ(FormBody().add("gameId", "21").add("type", "android").str(),
              "gameId=21&type=android");
    EXPECT_EQ(FormBody().add("versionNo", "1.0.6").add("levelNo", 1).str(),
              "versionNo=1.0.6&levelNo=1");
    // The separators & and = must be encoded inside a value, or the receiver would split it into
    // further fields. A space becomes %20 and not a plus sign.
    EXPECT_EQ(FormBody().add("name", "a&b=c d").str(), "name=a%26b%3Dc%20d");
}

class JsonCacheTest : public GameTestEnvironment {};

TEST_F(JsonCacheTest, OnlyValidJsonReplacesTheCacheAndIsWrittenCompactly) {
    const std::string folder = writable + "QX7/ModuleCommonResources/";
    // The spaces around the tokens are gone from the file, so what is stored is the parsed object
    // written anew and not the bytes of the reply.
    EXPECT_TRUE(JsonCache::cacheReply("{ \"a_1\" : \"1\" }", folder, "Ads.json"));
    EXPECT_EQ(readFile(folder + "Ads.json"), R"({"a_1":"1"})");
    EXPECT_FALSE(JsonCache::cacheReply("<html>oops</html>", folder, "Ads.json"));
    EXPECT_EQ(readFile(folder + "Ads.json"), R"({"a_1":"1"})");
}

TEST_F(JsonCacheTest, TableSizesFromReplyThenCacheThenPackagedThenNone) {
    auto* update = UpdateVersion::getInstance();
    update->loadlocalconfig();
    // With neither copy there is nothing to announce, and the flag the start-up waits for stays
    // unset.
    EXPECT_FALSE(Utility::isNotified);

    // One size is enough in the packaged copy, although areTableSizesUsable refuses a reply that
    // has no more than this.
    writeFile(resources + "ModuleCommonResources/tableSizes.json", R"({"levelssize_1":"11"})");
    update->loadlocalconfig();
    EXPECT_TRUE(Utility::isNotified);
    EXPECT_EQ(update->getTableSizes().levelssize, 11);

    const std::string cache = writable + "QX7/ModuleCommonResources/tableSizes.json";
    // The level size is 12 here and 11 in the packaged copy, so the number read back tells which
    // file was used.
    writeFile(cache, R"({"levelssize_1":"12","adssize_1":"9","moreappssize_1":"9",)"
                     R"("placementssize_1":"18","placementorderconfig_1":"2",)"
                     R"("placementsettingconfig_1":"1"})");
    update->loadlocalconfig();
    EXPECT_EQ(update->getTableSizes().levelssize, 12);
    EXPECT_EQ(update->getTableSizes().adssize, 9);
    // The cached text has no such member, and a missing size reads as 0.
    EXPECT_EQ(update->getTableSizes().usersize, 0);

    // A damaged cache reads as absent: the packaged copy starts the game.
    for (const char* damaged :
         {"{\"levelssize_1\":\"1", "\x89\x13garbage", R"({"levelssize_1":"0"})"}) {
        // One text is cut off, one is not JSON, and the last is well formed but has a level size
        // of 0. All three must lead back to the packaged 11.
        writeFile(cache, damaged);
        update->loadlocalconfig();
        EXPECT_EQ(update->getTableSizes().levelssize, 11) << damaged;
    }
}

}  // namespace

namespace {

// What visitMembers handed over, as one line per member, or the way it ended.
struct MemberLog : JsonReader::MemberVisitor {
    // Assigns instead of appending, so a log always starts with the member count. Comparing two
    // logs therefore compares the announced counts too.
    void begin(std::size_t count) override { lines = {"count " + std::to_string(count)}; }
    // The name and text are copied into strings, so the log stays valid after the buffer they came
    // from is gone. The kind is logged as well, because the number 12 and the string "12" would
    // otherwise look alike.
    void member(const JsonReader::Member& member) override {
        lines.push_back(std::string(member.name) + "=" +
                        std::to_string(static_cast<int>(member.kind)) + ":" +
                        std::string(member.text));
    }
    std::vector<std::string> lines;
};

std::vector<std::string> visited(const std::string& text, bool padded) {
    // The visit gets its own copy of the text to work on. The extra room is reserved in both modes
    // and only announced through the last argument when padded is set; 0 announces none.
    std::string buffer = text;
    buffer.reserve(text.size() + JsonReader::kPadding);
    MemberLog log;
    const JsonReader::Visit visit =
        JsonReader::visitMembers(buffer, SIZE_MAX, log, padded ? buffer.capacity() : 0);
    // Whatever was logged before the refusal is dropped, so both helpers report a refused text in
    // the same way.
    if (visit != JsonReader::Visit::Done)
        return {"refused"};
    return log.lines;
}

std::vector<std::string> parsed(const std::string& text) {
    JsonReader json;
    if (!json.parse(text))
        return {"refused"};
    MemberLog log;
    // Plays the visitor's part by hand: the count first, then the members in order, as a visit
    // reports them.
    log.begin(json.memberCount());
    for (const JsonReader::Member& member : json.members())
        log.member(member);
    return log.lines;
}

}  // namespace

// Flat objects are read in place by a faster parse: it must take and refuse exactly what the
// whole-text parse does, with the same decoded names and strings.
TEST(JsonReaderVisit, HandsOverWhatTheWholeParseReadsAndRefusesWhatItRefuses) {
    // No expected result is listed, since parsed() supplies it. The repeated a_1 matters because
    // both copies must be handed over in order, and several texts go wrong only after a complete
    // member, when a visitor may already have been given something.
    const std::vector<std::string> texts = {
        R"({})",
        R"({"a_1":"x","b_1":"y","a_1":"z"})",
        R"({"e\"sc_1":"q\"u\\o\u00e9te","plain":"\/"})",
        R"(  {"n":12, "f":-1.5e3, "t":true, "z":null, "s":""}  )",
        R"({"nested":{"a":[1,2,{"b":"c"}]},"after":"x"})",
        R"({"a":"x"} trailing)",
        R"({"a":"x"}{"b":"y"})",
        R"({"a":01})",
        R"({"a":1.2.3})",
        R"({"a":tru})",
        R"({"a":"bad \q escape"})",
        "{\"a\":\"tab\tinside\"}",
        R"({"a":"x",})",
        R"({"a" "x"})",
        R"([1,2])",
        R"("text")",
        R"({"a":"unterminated)",
        "{\"\xff\":\"x\"}",
        // A name's colon where a comma should follow a value, the text cut off (found by fuzzing).
        "{\n\"hdr_zip_1\": \"{{statuslEBASA_URL}}/l:evelzip_1\": \"{{BASE_\"0zihdr_l_num_2SE URL}}",
        R"({"a":"x": "y"})",
        R"({"a":"x" "b":"y"})",
    };
    for (const std::string& text : texts) {
        // Both settings have to agree with the reference, so the outcome must not depend on how
        // much room follows the text.
        for (bool padded : {false, true})
            EXPECT_EQ(visited(text, padded), parsed(text)) << text << (padded ? " (in place)" : "");
    }
}
