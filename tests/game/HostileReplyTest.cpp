// What a hostile or broken server may send: nothing crashes the game, and nothing the game
// cannot use is applied or cached.
#include <gtest/gtest.h>

#include <string>

#include "Common/JsonCache.h"
#include "Common/JsonReader.h"
#include "Common/ParseModuleUtils.h"
#include "Common/UpdateVersion.h"
#include "CommonModule/ModuleConfigLoader.h"
#include "GameTestEnvironment.h"
#include "Levels/CatalogueReader.h"
#include "Levels/LevelDownloaderHandler.h"
#include "Puzzle/LevelContent.h"
#include "engine/scene/ParticleSystemQuad.h"
#include "engine/ui/ScrollView.h"

namespace {

// The count must not be negative, as the cast would turn it into a huge size to reserve. Reserving
// up front spares the million-fold cases repeated reallocation.
std::string repeated(const std::string& piece, int times) {
    std::string text;
    text.reserve(piece.size() * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// The smallest reply these tests treat as usable: six members, all of them strings. It is written
// without spaces, so the cached file can later be compared with it byte for byte.
constexpr const char* kUsableSizes =
    R"({"levelssize_1":"11","adssize_1":"4","moreappssize_1":"9","placementssize_1":"18",)"
    R"("placementorderconfig_1":"2","placementsettingconfig_1":"1"})";

TEST(HostileReply, DeepNestingIsRefusedByEveryReaderWithoutExhaustingTheStack) {
    constexpr int kDeep = 1000000;  // 2 MB of brackets: under the reply cap
    // The last case is small but 66 levels deep, the outer object plus 65 inner ones, so it is the
    // nesting and not the length that gets it refused. The deep part also sits under ordinary
    // members in the last two cases, because a refusal must not depend on where the nesting
    // starts.
    const std::string cases[] = {
        repeated("[", kDeep) + repeated("]", kDeep),
        repeated(R"({"a":)", kDeep) + "1" + repeated("}", kDeep),
        R"({"levelssize_1":)" + repeated("[", kDeep) + repeated("]", kDeep) + "}",
        R"({"l_num_1":"1","x":)" + repeated(R"({"l":)", 65) + "1" + repeated("}", 65) + "}",
    };
    for (const std::string& text : cases) {
        // Only the first 24 characters name the case, since the whole text can be megabytes long.
        SCOPED_TRACE(text.substr(0, 24));
        EXPECT_FALSE(JsonReader(text).isParsed());
        EXPECT_FALSE(CatalogueReader::read(text, 1));
        // This reader has no success flag; a null value is its refusal.
        EXPECT_TRUE(ParseModuleUtils::convertDocumentToCObject(text.c_str()).isNull());
        EXPECT_FALSE(JsonReader::compactObject(text));
    }
    // Nesting the game's own files use is read as before.
    const std::string shallow = repeated(R"({"a":)", 20) + "1" + repeated("}", 20);
    // Twenty levels pass and 66 do not, so the limit lies between the two.
    EXPECT_TRUE(JsonReader(shallow).isParsed());
    EXPECT_EQ(ParseModuleUtils::convertDocumentToCObject(shallow.c_str()).getType(),
              engine::Value::Type::MAP);
}

TEST(HostileReply, TableSizesAreUsableOnlyWhenEveryTableHasASaneSize) {
    const std::string usable = kUsableSizes;
    // Returns a copy of the usable sizes with one value exchanged. The cut runs from the quoted
    // name to the next comma or closing brace, so with("adssize_1", "\"0\"") turns "adssize_1":"4"
    // into "adssize_1":"0" and the last member works too. The member must be present, otherwise
    // replace() throws, and the old value must not contain a comma or brace.
    auto with = [&usable](const std::string& member, const std::string& value) {
        std::string text = usable;
        const auto at = text.find("\"" + member + "\":");
        const auto end = text.find_first_of(",}", at);
        return text.replace(at, end - at, "\"" + member + "\":" + value);
    };
    // Each refused variant of the full reply has one thing wrong, so a failure points at one rule:
    // a level size of 0, a negative size, one that is far too large, or a value that is not a
    // string. A missing member, an empty object and an array are refused as well.
    const struct {
        std::string text;
        bool usable;
    } cases[] = {
        {usable, true},
        {with("levelssize_1", R"("0")"), false},  // no level would ever be read
        // 0 reads no record of that table: the feature is off, the sizes are still usable.
        {with("moreappssize_1", R"("0")"), true},
        {with("adssize_1", R"("0")"), true},
        {with("placementssize_1", R"("0")"), true},
        {with("placementorderconfig_1", R"("0")"), true},
        {with("placementsettingconfig_1", R"("0")"), true},
        {with("moreappssize_1", R"("-1")"), false},
        {with("adssize_1", R"("-4")"), false},
        {with("moreappssize_1", R"("100000")"), false},
        {with("placementssize_1", "18"), false},  // a number, not the text the server sends
        {with("levelssize_1", R"(["11"])"), false},
        {R"({"levelssize_1":"11"})", false},
        {"{}", false},
        {"[]", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UpdateVersion::areTableSizesUsable(JsonReader(c.text)), c.usable) << c.text;
}

TEST(HostileReply, ConfigurationsNeedStringsWhereTheGameReadsThem) {
    // A configuration is described by the names its records use, without the _N ending, and by a
    // callable for the size, here 2 for the two names. With that, alldata_1 and placement_1 make
    // up one full record.
    const ModuleConfigLoader::Shape order{{"alldata", "placement"}, [] { return 2; }};
    const struct {
        const char* text;
        bool fits;
    } cases[] = {
        {R"({"alldata_1":"1","placement_1":"Ad"})", true},
        {R"({})", true},  // no records is a valid, empty configuration
        {R"({"alldata_1":["1"],"placement_1":"Ad"})", false},
        {R"({"alldata_1":"1","placement_1":{"a":"Ad"}})", false},
        {R"({"alldata_1":1,"placement_1":"Ad"})", false},
        {R"(["alldata_1"])", false},
        {"<html>", false},
    };
    // A wrong type in either member is enough to refuse the text, also when it is a bare number
    // that could have been converted.
    for (const auto& c : cases)
        EXPECT_EQ(order.fits(JsonReader(c.text)), c.fits) << c.text;
}

TEST(HostileReply, ACatalogueIsCappedWhateverItsTableSize) {
    // 10,001 records of one member each with a table size of 1.
    std::string text = "{";
    // One member more than the cap allows. With a table size of 1 that makes 10,001 records and
    // the text is refused; with a size of 2 the same text makes 10001 / 2 = 5000 and is read. The
    // cap therefore applies to the records and not to the members. The inner parentheses make the
    // comma join a std::string instead of another literal.
    for (std::size_t i = 1; i <= CatalogueReader::kMaxRecords + 1; ++i)
        text += (i > 1 ? "," : "") + ("\"l_num_" + std::to_string(i) + "\":\"1\"");
    text += "}";
    EXPECT_FALSE(CatalogueReader::read(text, 1));
    EXPECT_TRUE(CatalogueReader::read(text, 2));
}

class HostileReplyGameTest : public GameTestEnvironment {};

TEST_F(HostileReplyGameTest, AUselessCatalogueOrADamagedCacheKeepsTheRecordsInHand) {
    // Sets the level size to 11, which decides how many members make up one record in the texts
    // below.
    UpdateVersion::getInstance()->parseServeJson(JsonReader(kUsableSizes));
    // Exactly 11 members, so 11 / 11 gives one record.
    const std::string good = R"({"l_num_1":"1","categorynum_1":"1","status_1":"1","orderno_1":"1",)"
                             R"("version_1":"1","hdr_zip_1":"a","hd_zip_1":"a","sd_zip_1":"a",)"
                             R"("hdr_btn_1":"a","hd_btn_1":"a","sd_btn_1":"a"})";
    writeFile(resources + "LevelsData.json", good);
    // A damaged cache: the packaged catalogue is read instead.
    writeFile(writable + "QX7/LEVELS/LevelsData.json", "\x89garbage{");
    auto* handler =
        LevelDownloaderHandler::create("LevelsData.json", "LEVELS", "http://127.0.0.1:9/unused");
    ASSERT_TRUE(handler);
    ASSERT_EQ(handler->getLevelModels().size(), 1u);

    // Four ways to be useless: no members at all, two members where a record takes 11 (2 / 11 = 0
    // records), an array in place of an object, and a text that is cut off. The refusal must leave
    // the list alone, so the new records may replace the old ones only after the whole text has
    // been accepted.
    for (const char* useless : {"{}", R"({"hdr_zip_1":"a","l_num_1":"3"})", "[1]", "{\"a\":"}) {
        EXPECT_FALSE(handler->parseServeJson(useless)) << useless;
        EXPECT_EQ(handler->getLevelModels().size(), 1u) << useless;
    }
}

TEST_F(HostileReplyGameTest, OnlyAUsableReplyReachesTheCache) {
    const std::string folder = writable + "QX7/ModuleCommonResources/";
    EXPECT_TRUE(JsonCache::cacheReply(kUsableSizes, folder, "tableSizes.json"));
    // Far fewer brackets than in the reader test above, but still deep enough to be refused.
    const std::string nested = repeated("[", 100000) + repeated("]", 100000);
    EXPECT_FALSE(JsonCache::cacheReply(nested, folder, "tableSizes.json"));
    // The refused reply was aimed at the same file name, so the content proves that the earlier
    // copy was neither emptied nor overwritten.
    EXPECT_EQ(readFile(folder + "tableSizes.json"), kUsableSizes);
}

TEST_F(HostileReplyGameTest, LevelGroupsThatAreNotPlainNodesAreRefused) {
    const std::string positions =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>Level</key>"
        "<dict><key>PosData</key><array><dict><key>x</key><real>1</real><key>y</key><real>2</real>"
        "</dict></array></dict></dict></plist>\n";
    writeFile(resources + "LevelPos.plist", positions);
    // Builds a level with one slot, 1_0, under containerNode and one piece, 1_1, under
    // movableObject. The three parameters set the types of the root and of the two groups, while
    // the slot and the piece stay plain nodes, so a refusal can only come from the group under
    // test.
    auto layout = [](const char* root, const char* slots, const char* pieces) {
        return std::string(R"({"version":1,"root":{"type":")") + root +
               R"(","name":"root","children":[{"type":")" + slots +
               R"(","name":"containerNode","children":[{"type":"Node","name":"1_0"}]},)" +
               R"({"type":")" + pieces +
               R"(","name":"movableObject","children":[{"type":"Node","name":"1_1"}]}]}})";
    };
    const struct {
        std::string text;
        const char* named;  // in the problem; "" when the level is fine
    } cases[] = {
        {layout("Node", "Node", "Node"), ""},
        {layout("ScrollView", "Node", "Node"), "ScrollView"},
        {layout("Node", "PageView", "Node"), "PageView"},
        {layout("Node", "Node", "ScrollView"), "ScrollView"},
    };
    for (const auto& c : cases) {
        // Each case overwrites the same level file, while the positions written once above stay
        // valid for all of them.
        writeFile(resources + "Level.csb", c.text);
        const std::string problem =
            LevelContent::findProblem(1, resources + "Level.csb", resources + "LevelPos.plist");
        if (*c.named == '\0') {
            EXPECT_EQ(problem, "") << c.text;
        } else {
            // The problem has to name the offending type, so a level refused for some other reason
            // does not pass here.
            EXPECT_NE(problem.find(c.named), std::string::npos) << problem;
        }
    }
}

TEST_F(HostileReplyGameTest, AScrollViewFindsItsChildrenByNameThroughANodePointer) {
    engine::ui::ScrollView* view = engine::ui::ScrollView::create();
    ASSERT_TRUE(view);
    engine::Node* child = engine::Node::create();
    view->addChild(child, 0, "piece");
    const engine::Node* asNode = view;
    // The call goes through the base type on purpose. If ScrollView merely hid getChildByName
    // instead of overriding it, this would run the base version, which need not know where a
    // scroll view keeps its children.
    EXPECT_EQ(asNode->getChildByName("piece"), child);
}

TEST_F(HostileReplyGameTest, ParticleNumbersOutOfRangeAreRefusedOrClamped) {
    // None of these fits an int; even 3e9 is above 2147483647. Converting such a double to int is
    // undefined in C++, so the range has to be checked before the conversion.
    for (double huge : {1e30, -1e30, 3e9}) {
        SCOPED_TRACE(huge);
        engine::ValueMap file{{"maxParticles", engine::Value(huge)},
                              {"emitterType", engine::Value(0)}};
        EXPECT_EQ(engine::ParticleSystemQuad::createWithDictionary(file, "fuzz.plist"), nullptr);
        // The valid value goes back in before the next one is spoiled, so each refusal is owed to
        // a single number.
        file["maxParticles"] = engine::Value(10);
        file["emitterType"] = engine::Value(huge);
        EXPECT_EQ(engine::ParticleSystemQuad::createWithDictionary(file, "fuzz.plist"), nullptr);
        file["emitterType"] = engine::Value(0);
        // These three are not grounds for refusal: with all of them out of range at once the
        // particle system is still created.
        file["positionType"] = engine::Value(huge);
        file["blendFuncSource"] = engine::Value(huge);
        file["blendFuncDestination"] = engine::Value(huge);
        EXPECT_NE(engine::ParticleSystemQuad::createWithDictionary(file, "fuzz.plist"), nullptr);
    }
}

}  // namespace
