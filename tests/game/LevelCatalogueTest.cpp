/*
 * Checks how level and world catalogues become records and how those records turn into addresses
 * and paths. The fixture builds catalogue texts from record() and object(), sets the table sizes
 * and lets a LevelDownloaderHandler read the text as its packaged copy. The order matters: the
 * table size decides how many records a text holds, so applyTableSizes comes before the read, and
 * the file has to be written before the handler is created. The read happens on a worker and its
 * result comes back through the main thread queue, so readOnWorker drains both until the handler
 * is done. The CatalogueReader tests call the reader directly and need none of this.
 */
#include <memory>

#include "Common/JsonReader.h"
#include "Common/LevelProgressManager.h"
#include "Common/ResolutionSelector.h"
#include "GameTestEnvironment.h"
#include "Levels/CatalogueReader.h"
#include "Levels/LevelDownloaderHandler.h"
#include "Levels/LevelDownloaderModel.h"
#include "Levels/LevelParser.h"
#include "engine/base/Ref.h"
#include "engine/core/Engine.h"

namespace {

class LevelCatalogueTest : public GameTestEnvironment {
  protected:
    // Hands the sizes straight to UpdateVersion without asking whether they are usable, so a test
    // may give the level size alone or even set it to 0.
    void applyTableSizes(const std::string& json) {
        JsonReader reader;
        reader.parse(json);
        UpdateVersion::getInstance()->parseServeJson(reader);
    }
    // A catalogue handler that read `json` as its packaged copy.
    LevelDownloaderHandler* catalogueFrom(const std::string& json,
                                          const std::string& kind = "LEVELS") {
        // Any kind other than LEVELS gets the worlds file name. Both kinds are read with the level
        // table size in these tests.
        const std::string file = kind == "LEVELS" ? "LevelsData.json" : "WorldsData.json";
        writeFile(resources + file, json);
        return readOnWorker(
            LevelDownloaderHandler::create(file, kind, "http://127.0.0.1:9/unused"));
    }
    // Lets the worker read the handler's catalogue and hand it back.
    static LevelDownloaderHandler* readOnWorker(LevelDownloaderHandler* handler) {
        // A single round need not be enough: the first drain does the file work and the second
        // runs what was handed back to the main thread. The loop ends only when the handler stops
        // reading, and a null handler is returned at once.
        while (handler && handler->isReading()) {
            engine::Engine::getInstance()->fileWorkers().drain();
            engine::Engine::getInstance()->mainThreadQueue().drain();
        }
        return handler;
    }
    // Builds the 11 members of record i, each ending in a comma so that records can be joined with
    // +. For example, record(2, 0, 1, 4) contains "orderno_2":"0", "categorynum_2":"1" and
    // "l_num_2":"4". Tests that use it unchanged set the table size to 11.
    static std::string record(int i, int orderno, int world, int level, int status = 1,
                              int version = 1) {
        auto s = [i](const std::string& field, const std::string& value) {
            return "\"" + field + "_" + std::to_string(i) + "\":\"" + value + "\",";
        };
        return s("hdr_zip", "hdr.zip") + s("hd_zip", "hd.zip") + s("sd_zip", "sd.zip") +
               s("hdr_btn", "hdr.png") + s("hd_btn", "hd.png") + s("sd_btn", "sd.png") +
               s("orderno", std::to_string(orderno)) + s("version", std::to_string(version)) +
               s("l_num", std::to_string(level)) + s("status", std::to_string(status)) +
               s("categorynum", std::to_string(world));
    }
    // Drops the one comma that the joined records leave at the end, since JSON does not allow it
    // there. No members at all gives {}.
    static std::string object(std::string members) {
        if (!members.empty() && members.back() == ',')
            members.pop_back();
        return "{" + members + "}";
    }
};

TEST_F(LevelCatalogueTest, LevelHandlerPathsAndSelection) {
    auto* levels = LevelHandler::getInstance();
    EXPECT_EQ(levels->getCurrentWorld(), 1);
    EXPECT_EQ(levels->getCurrentLevel(), 0);
    levels->setCurrentWorld(0);
    // Asking for world 0 does not take effect as such; the current world still reads 1.
    EXPECT_EQ(levels->getCurrentWorld(), 1);
    levels->setCurrentWorld(2);
    // The first argument selects the place: 0 gives the relative path and 1, below, the one under
    // the writable folder. With world 2 selected the folder is 3, one higher than the selection.
    EXPECT_EQ(levels->getTotalLevelPath(0, 7), "LEVELS/3/Level_7/");
    // One place per level whatever the resolution class (its marker says which class it holds).
    for (const char* resolution : {"HD", "HDR"}) {
        ResolutionSelector::m_resolutionString = resolution;
        EXPECT_EQ(levels->getTotalLevelPath(1, 7), writable + "QX7/LEVELS/3/Level_7/");
        // For the packaged place, 0, there is no folder to name and the path is empty; 1 and 2
        // lead to the writable one.
        EXPECT_EQ(levels->getLevelsPath(0), "");
        EXPECT_EQ(levels->getWorldsPath(0), "");
        EXPECT_EQ(levels->getLevelsPath(2), writable + "QX7/LEVELS/");
        EXPECT_EQ(levels->getWorldsPath(1), writable + "QX7/WORLDS/");
    }
    // An unknown level yields a blank model and not null, so callers recognise it by its zero
    // fields.
    const auto missing = levels->getCurrentLevelModel(42);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 0);
    EXPECT_EQ(missing->l_num, 0);
    const LevelProgressManager progress;
    // A fresh progress record starts at 10 percent although no bytes have been counted.
    EXPECT_EQ(progress.percent, 10);
    EXPECT_EQ(progress.totalBytes, 0);
    EXPECT_EQ(progress.receivedBytes, 0);
}

TEST_F(LevelCatalogueTest, RecordCountFollowsTheTableSizeAndExtraMembersAreIgnored) {
    // Two records of 11 members with one extra each are 24 members, and the stray makes 25. With a
    // size of 12, 25 / 12 gives 2 records and the remainder is ignored.
    applyTableSizes(R"({"levelssize_1":"12"})");
    // Two records of 11 members, one extra member each (counted by the size), and one stray.
    std::string members = record(1, 0, 1, 1) + "\"extra_1\":\"x\"," + record(2, 0, 1, 2) +
                          "\"extra_2\":\"x\",\"stray\":\"y\",";
    auto* handler = catalogueFrom(object(members));
    ASSERT_TRUE(handler);
    EXPECT_EQ(handler->getLevelModels().size(), 2u);

    // A size that yields no record makes the text useless: the records in hand stay.
    applyTableSizes(R"({"levelssize_1":"0"})");
    // A size of 0 must be caught before the division; the text counts as useless and the two
    // records stay.
    EXPECT_FALSE(handler->parseServeJson(object(members)));
    EXPECT_EQ(handler->getLevelModels().size(), 2u);
}

TEST_F(LevelCatalogueTest, OrderedRecordsComeFirstAndUnorderedLast) {
    applyTableSizes(R"({"levelssize_1":"11"})");
    auto* handler = catalogueFrom(
        object(record(1, 3, 1, 1) + record(2, 0, 1, 2) + record(3, 1, 1, 3) + record(4, 2, 2, 4)));
    // Written with the order numbers 3, 0, 1, 2. An order number of 0 means that none was given,
    // so that record goes behind the numbered ones instead of sorting first.
    std::vector<int> order;
    for (const auto& r : handler->getLevelModels())
        order.push_back(r->orderno);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 0}));
    EXPECT_EQ(handler->getByCategoryModels(1).size(), 3u);
    // A world without levels gives an empty list.
    EXPECT_TRUE(handler->getByCategoryModels(9).empty());
}

TEST_F(LevelCatalogueTest, NumbersReadLikeAtoiAndMissingMembersReadAsBlankOrZero) {
    // The text has four members, so a size of 4 makes them one record although most fields are
    // missing.
    applyTableSizes(R"({"levelssize_1":"4"})");
    auto* handler = catalogueFrom(
        R"({"l_num_1":" 12","version_1":"7abc","orderno_1":"abc","categorynum_1":"1"})");
    ASSERT_EQ(handler->getLevelModels().size(), 1u);
    const auto r = handler->getLevelModels().front();
    // Leading spaces are skipped, reading stops at the first character that is not a digit ("7abc"
    // gives 7), and text without leading digits gives 0.
    EXPECT_EQ(r->l_num, 12);
    EXPECT_EQ(r->version, 7);
    EXPECT_EQ(r->orderno, 0);
    EXPECT_EQ(r->status, 0);
    // A missing text member reads as a single space and not as an empty string, so a check for
    // emptiness does not find it.
    EXPECT_EQ(r->hdr_zip, " ");
}

TEST(CatalogueReader, AVersionPastTheIntRangeCountsAsNone) {
    // Read as the largest int, such a version would stay above every version published after
    // it, and the level would never be fetched again.
    const struct {
        const char* version;
        int read;
    } cases[] = {{"99999999999", 0},  {"2147483648", 0},          {" +2147483648", 0},
                 {"-99999999999", 0}, {"2147483647", 2147483647}, {"-5", -5},
                 {"12abc", 12}};
    // The limit is exact: 2147483647 is kept and 2147483648 already reads as 0, also behind a
    // space and a plus sign. Values too far below zero give 0 as well, while -5 and the 12 of
    // "12abc" are read as usual.
    for (const auto& c : cases) {
        const std::string text =
            std::string(R"({"l_num_1":"4","categorynum_1":"1","version_1":")") + c.version + "\"}";
        // The text has three members, so the size of 3 yields the one record that is looked at.
        const auto records = CatalogueReader::read(text, 3);
        ASSERT_TRUE(records && records->size() == 1u) << c.version;
        EXPECT_EQ(records->front()->version, c.read) << c.version;
    }
}

TEST(CatalogueReader, ReadsMembersAsALookupByNameWould) {
    struct Case {
        const char* text;
        int tableSize;
        std::size_t records;
        int l_num;            // of record 1
        const char* hdr_zip;  // of record 1
    };
    // The count is the number of members divided by the size, duplicates and strays included:
    // three members with a size of 2 make one record, and l_num_2 and l_num_3 fall outside it. In
    // the third case the l_num_1 inside the nested object must not be taken for the record's own,
    // so the number stays 0.
    const Case cases[] = {
        {R"({"l_num_1":"4","l_num_1":"5","hdr_zip_1":"a"})", 3, 1, 4, "a"},  // first name counts
        {R"({"l_num_01":"4","hdr_zip_+1":"a","l_num_1":"6"})", 3, 1, 6,
         " "},  // only N spelled plainly
        {R"({"l_num_1":4,"hdr_zip_1":{"l_num_1":"9","x":"y"}})", 2, 1, 0, " "},  // non-text values
        {R"({"l_num_1":"1","l_num_2":"2","l_num_3":"3"})", 2, 1, 1, " "},  // count = members / size
        {R"({"l_num_9":"9","a":"","b":""})", 3, 1, 0, " "},  // beyond the count: ignored
    };
    for (const Case& c : cases) {
        const auto records = CatalogueReader::read(c.text, c.tableSize);
        ASSERT_TRUE(records) << c.text;
        ASSERT_EQ(records->size(), c.records) << c.text;
        EXPECT_EQ(records->front()->l_num, c.l_num) << c.text;
        EXPECT_EQ(records->front()->hdr_zip, c.hdr_zip) << c.text;
    }
    for (const char* broken : {"[1,2]", "{\"a\":", "", "<html>"}) {
        EXPECT_FALSE(CatalogueReader::read(broken, 11)) << broken;
    }
    // The length of 12 takes in a zero byte after the 11 characters of the object. Without it the
    // text would be one valid record; with it there is something behind the closing brace and the
    // text is refused.
    EXPECT_FALSE(CatalogueReader::read(std::string("{\"a_1\":\"x\"}\0", 12), 1));
}

TEST_F(LevelCatalogueTest, WorldCatalogueReadsThePackagedCopyEvenWhenACacheExists) {
    applyTableSizes(R"({"levelssize_1":"11"})");
    // The cache holds two records and the packaged copy one, so a result of 1 shows that the cache
    // was passed over. Levels do the reverse.
    writeFile(writable + "QX7/WORLDS/WorldsData.json",
              object(record(1, 0, 1, 1) + record(2, 0, 2, 2)));
    auto* worlds = catalogueFrom(object(record(1, 0, 1, 1)), "WORLDS");
    EXPECT_EQ(worlds->getLevelModels().size(), 1u);
}

TEST_F(LevelCatalogueTest, PackagedAddressesOnTheBuildsServerFollowTheServerInUse) {
    applyTableSizes(R"({"levelssize_1":"11"})");
    const std::string build = Utility::buildServerBaseUrl;
    const std::string saved = Utility::serverBaseUrl;
    // Set before the handlers are created, because the addresses are already rewritten in the
    // records they hold. The value is shared by the whole program, so it is put back at the end.
    Utility::serverBaseUrl = "http://127.0.0.1:9";
    // Record i's archive of the HDR class at `address`.
    auto at = [](int i, const std::string& address) {
        // The index also serves as the order number, so the sorted records stay in the order
        // written and can be checked by position.
        std::string members = record(i, i, i, i);
        const std::string field = "\"hdr_zip_" + std::to_string(i) + "\":\"hdr.zip\"";
        members.replace(members.find(field), field.size(),
                        "\"hdr_zip_" + std::to_string(i) + "\":\"" + address + "\"");
        return members;
    };
    const std::string members = at(1, build + "/worlds/HDR/Tools.zip") +
                                at(2, "https://cdn.example/Tools.zip") +
                                at(3, build + "0/Tools.zip");  // a look-alike port
    for (const char* kind : {"WORLDS", "LEVELS"}) {
        auto* handler = catalogueFrom(object(members), kind);
        ASSERT_TRUE(handler);
        const auto records = handler->getLevelModels();
        ASSERT_EQ(records.size(), 3u) << kind;
        EXPECT_EQ(records[0]->hdr_zip, "http://127.0.0.1:9/worlds/HDR/Tools.zip") << kind;
        EXPECT_EQ(records[1]->hdr_zip, "https://cdn.example/Tools.zip") << kind;
        // This address begins with the whole base address but goes on with another digit, so it
        // belongs to a different port. A plain comparison of the beginning would have rewritten
        // it.
        EXPECT_EQ(records[2]->hdr_zip, build + "0/Tools.zip") << kind;
    }
    Utility::serverBaseUrl = saved;
}

TEST_F(LevelCatalogueTest, OfflineLevelsPreferTheCacheOverThePackagedCopy) {
    applyTableSizes(R"({"levelssize_1":"11"})");
    // Two records in the cache against one in the packaged copy, so the count of 2 shows that the
    // cache was read.
    writeFile(writable + "QX7/LEVELS/LevelsData.json",
              object(record(1, 0, 1, 1) + record(2, 0, 2, 2)));
    auto* levels = catalogueFrom(object(record(1, 0, 1, 1)));
    EXPECT_EQ(levels->getLevelModels().size(), 2u);
}

// The local copy is read on a worker; landing after records that came meanwhile (a server
// reply), it leaves them in place. A pass over the archives asked for before waits for it.
TEST_F(LevelCatalogueTest, TheLocalCopyIsReadOffTheMainThreadAndFillsOnlyAnEmptyCatalogue) {
    applyTableSizes(R"({"levelssize_1":"11"})");
    writeFile(resources + "LevelsData.json", object(record(1, 0, 1, 1) + record(2, 0, 1, 2)));
    // Holds a reference of its own, so the handler stays alive while the queues are drained.
    engine::RefPtr<LevelDownloaderHandler> levels(
        LevelDownloaderHandler::create("LevelsData.json", "LEVELS", "http://127.0.0.1:9/unused"));
    EXPECT_TRUE(levels->isReading());
    // Creation returns before anything is read, so code that needs the records has to wait or use
    // whenRead.
    EXPECT_TRUE(levels->getLevelModels().empty());
    bool ran = false;
    // Becomes true only if both records are already in place when the callback runs; a callback
    // that came too early would leave it false.
    levels->whenRead([&] { ran = levels->getLevelModels().size() == 2; });
    readOnWorker(levels.get());
    EXPECT_TRUE(ran);

    engine::RefPtr<LevelDownloaderHandler> raced(
        LevelDownloaderHandler::create("LevelsData.json", "LEVELS", "http://127.0.0.1:9/unused"));
    // The reply arrives while the read is still pending. When the two local records come back they
    // find a filled catalogue and are dropped, so the one record with level 7 remains.
    ASSERT_TRUE(raced->parseServeJson(object(record(1, 0, 3, 7))));
    readOnWorker(raced.get());
    ASSERT_EQ(raced->getLevelModels().size(), 1u);
    EXPECT_EQ(raced->getLevelModels()[0]->l_num, 7);
}

TEST_F(LevelCatalogueTest, FetcherAddressesAndPathsFollowClassAndKind) {
    auto model = std::make_shared<LevelDownloaderModel>();
    model->hdr_zip = "hdr.zip";
    model->hd_zip = "hd.zip";
    model->sd_zip = "sd.zip";
    model->hdr_btn = "hdr.png";
    model->hd_btn = "hd.png";
    model->sd_btn = "sd.png";
    model->categorynum = 2;
    model->l_num = 5;
    model->version = 0;  // nothing to fetch: the parser only answers questions here
    // Both parsers share one model, so the differences below come from the kind alone.
    auto level = LevelParser::create(model, false, false, "LEVELS", nullptr, {});
    auto world = LevelParser::create(model, false, false, "WORLDS", nullptr, {});
    ASSERT_TRUE(level && world);

    const struct {
        const char* resolution;
        const char* zip;
        const char* button;
    } cases[] = {{"HDR", "hdr.zip", "hdr.png"},
                 {"HD", "hd.zip", "hd.png"},
                 {"SD", "sd.zip", "sd.png"},
                 {"XL", "sd.zip", "sd.png"}};
    // The address is worked out anew on each call, so changing the class is enough and no new
    // parser is needed. A class it does not know, XL, gets the SD files.
    for (const auto& c : cases) {
        ResolutionSelector::m_resolutionString = c.resolution;
        EXPECT_EQ(level->getZipUrl(), c.zip) << c.resolution;
        EXPECT_EQ(level->getBtnUrl(), c.button) << c.resolution;
    }
    ResolutionSelector::m_resolutionString = "SD";
    // A level's archive and folder carry the world and the level number, 2 and 5. A world's use
    // only l_num, which here stands for the world itself.
    EXPECT_EQ(level->getZipPath(), writable + "Level_2_5.zip");
    EXPECT_EQ(level->getUnlinkpath(), writable + "QX7/LEVELS/2/Level_5/");
    EXPECT_EQ(world->getZipPath(), writable + "world_5.zip");
    EXPECT_EQ(world->getUnlinkpath(), writable + "QX7/WORLDS/World_5/");
    // The key is made of the kind, the world and the level. The button's key adds _btn, so the two
    // versions are kept apart.
    EXPECT_EQ(LevelParser::versionKey("LEVELS", 2, 4), "LEVELS_Version_2_4");
    EXPECT_EQ(LevelParser::buttonVersionKey("LEVELS", 2, 4), "LEVELS_Version_2_4_btn");
    // The class is shared by the whole program, so it is set back before other tests run.
    ResolutionSelector::m_resolutionString = "HDR";
}

}  // namespace
