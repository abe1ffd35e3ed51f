// The packaged configurations and catalogues, and the server's replies: flattened tables that
// parse with their table sizes, catalogues that describe the demo pack, and content on disk
// (packaged or hosted) for every record.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>

#include "ContentFixture.h"
#include "engine/storage/FileUtils.h"
#include "engine/storage/ZipReader.h"

using namespace contenttest;

namespace {

// Levels and worlds use the same columns, so one list serves both tables. The number of members
// per record is read from the table sizes and not taken from the length of this list.
const std::vector<std::string> kLevelFields = {"hdr_zip", "hd_zip", "sd_zip",     "hdr_btn",
                                               "hd_btn",  "sd_btn", "orderno",    "version",
                                               "l_num",   "status", "categorynum"};

// Ties together the packaged file, the server reply (its name without .json) and the member of the
// table sizes that tells how many members make up a record. Columns missing from `fields` are not
// looked up by name, but they still count towards the record size.
struct Table {
    std::string packaged, reply, sizeMember;
    std::vector<std::string> fields;
};

// Size members may be shared: Ads.json and AdLimit.json both use "adssize", and the level and
// world tables both use "levelssize", so tables that share one need records of the same width.
// Column names must match the data letter for letter, including "Prority".
const std::vector<Table> kTables = {
    {"Ads.json", "ads", "adssize", {"network", "android"}},
    {"AdLimit.json", "adlimit", "adssize", {"Type", "DaysWait", "LimitSession", "LimitDay"}},
    {"Placements.json",
     "placementsnew",
     "placementssize",
     {"Placement", "ScreenCount", "Interstitial", "VideoAd", "Banner", "ICP", "Rate",
      "LevelUnlockUI", "FBLogin", "Share", "FreeSpins", "EmailCollection", "XPMultiplier",
      "WinMultiplier", "MysteryGift", "DailyBonus", "LevelCongrats", "FBMessengerBonus"}},
    {"PlacementOrderConfig.json",
     "placementOrderConfig",
     "placementorderconfig",
     {"alldata", "placement"}},
    {"PlacementSettingsConfig.json",
     "placementSettingsConfig",
     "placementsettingconfig",
     {"popupsPerPlacement"}},
    {"moreappsdata.json",
     "moreappsdata",
     "moreappssize",
     {"Appname", "Andpack", "Iospack", "Path", "Prority", "Enable", "Ioslink", "Andlink",
      "OpenAvailable"}},
    {"LevelsData.json", "leveldownloadernew", "levelssize", kLevelFields},
    {"WorldsData.json", "levelworldsdownloader", "levelssize", kLevelFields},
};

using Record = std::map<std::string, std::string>;

// Reads a flattened table the way the game counts it: records = members / table size.
std::vector<Record> readTable(const std::string& path, int size,
                              const std::vector<std::string>& fields) {
    rapidjson::Document doc;
    EXPECT_TRUE(readJson(path, doc)) << path;
    // EXPECT records a failure but lets the function run on, so a document that is no object has
    // to be turned away here before its members are visited.
    if (!doc.IsObject())
        return {};
    for (const auto& m : doc.GetObject())
        EXPECT_TRUE(m.value.IsString()) << path << ": " << m.name.GetString() << " is not a string";
    const int members = static_cast<int>(doc.MemberCount());
    EXPECT_GT(size, 0) << path;
    // Keeps a size of 0 out of the division and remainder below. Such a size arises when its
    // member is missing or its text does not start with a number.
    if (size <= 0)
        return {};
    EXPECT_EQ(members % size, 0) << path << ": " << members << " members, table size " << size;
    // With a table size of 4, 12 members make 3 records. The column suffixes count from 1, so
    // record 0 is read from Type_1 and record 2 from Type_3.
    std::vector<Record> records(members / size);
    for (std::size_t i = 0; i < records.size(); ++i) {
        for (const std::string& field : fields) {
            const std::string name = field + "_" + std::to_string(i + 1);
            // A missing column fails the test but does not end the reading; the record simply
            // lacks the field, and a later lookup with [] yields an empty text.
            EXPECT_TRUE(doc.HasMember(name.c_str())) << path << ": " << name << " missing";
            if (doc.HasMember(name.c_str()) && doc[name.c_str()].IsString())
                records[i][field] = doc[name.c_str()].GetString();
        }
    }
    return records;
}

// The sizes are themselves stored as a flattened table and go through the same reader. Their own
// record size cannot be looked up anywhere, so it is given here as 14. If there were several
// records, the values of the last one would remain.
std::map<std::string, int> tableSizes(const std::string& path) {
    std::map<std::string, int> sizes;
    for (const auto& r : readTable(path, 14,
                                   {"levelssize", "adssize", "moreappssize", "placementssize",
                                    "placementorderconfig", "placementsettingconfig"}))
        for (const auto& [field, value] : r)
            sizes[field] = std::atoi(value.c_str());
    return sizes;
}

// Accepts digits only, so an empty text, a sign or a blank fails. This matters because atoi would
// quietly turn a text such as "x" into 0.
bool isNumber(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

TEST(ConfigurationsTest, PackagedCopiesAndServerRepliesParseWithTheirTableSizes) {
    const auto packagedSizes = tableSizes(kAssets + "ModuleCommonResources/tableSizes.json");
    const auto servedSizes = tableSizes(kServerContent + "replies/tablesizes.json");
    // The sizes must agree before they are used to cut up the tables. Further down, at() throws on
    // an absent size member, where [] would have supplied a 0.
    ASSERT_EQ(packagedSizes, servedSizes);
    for (const Table& t : kTables) {
        SCOPED_TRACE(t.packaged);
        const auto packaged = readTable(kAssets + "ModuleCommonResources/" + t.packaged,
                                        packagedSizes.at(t.sizeMember), t.fields);
        const auto served = readTable(kServerContent + "replies/" + t.reply + ".json",
                                      servedSizes.at(t.sizeMember), t.fields);
        // Two empty tables would also have equal counts, so emptiness is tested separately. Only
        // the number of records is compared between the two copies, not their values.
        EXPECT_FALSE(packaged.empty());
        EXPECT_EQ(packaged.size(), served.size());
    }
    // The catalogues are also packaged under their bare names.
    for (const char* name : {"LevelsData.json", "WorldsData.json"})
        EXPECT_EQ(readText(kAssets + name), readText(kAssets + "ModuleCommonResources/" + name));
}

// Reads the catalogues anew for each test. The records are not const because the tests use [] on
// them, which inserts an empty text for an absent field.
class CatalogueTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const int size =
            tableSizes(kAssets + "ModuleCommonResources/tableSizes.json")["levelssize"];
        levels = readTable(kAssets + "LevelsData.json", size, kLevelFields);
        worlds = readTable(kAssets + "WorldsData.json", size, kLevelFields);
        served = readTable(kServerContent + "replies/leveldownloadernew.json", size, kLevelFields);
        // A fatal failure in SetUp keeps the test body from running, so the tests may use an index
        // into `levels` for `served` as well.
        ASSERT_EQ(levels.size(), served.size());
    }
    std::vector<Record> levels, worlds, served;
};

TEST_F(CatalogueTest, EightWorldsOfSixToTwelveLevelsNumberedInCatalogueOrder) {
    // World numbers start at 1 and follow the position in the table: record 0 must carry "1" in
    // both fields.
    ASSERT_EQ(worlds.size(), 8u);
    for (std::size_t w = 0; w < worlds.size(); ++w) {
        EXPECT_EQ(worlds[w]["l_num"], std::to_string(w + 1));
        EXPECT_EQ(worlds[w]["categorynum"], std::to_string(w + 1));
    }
    // Counts the levels met so far in each world. An entry starts at 0, so level numbers start at
    // 0 in each world, unlike world numbers: the first three levels of world 2 need l_num 0, 1 and
    // 2. `lastOrder` runs across all worlds and is not reset between them.
    std::map<int, int> perWorld;
    std::set<std::string> statuses;
    int lastOrder = 0;
    for (Record& r : levels) {
        // The digit test comes before the conversions, as atoi does not report a bad text.
        for (const char* field : {"orderno", "version", "l_num", "status", "categorynum"})
            EXPECT_TRUE(isNumber(r[field])) << field << " = '" << r[field] << "'";
        // Ordered records in increasing order: the game's sort keeps this order.
        EXPECT_GT(std::atoi(r["orderno"].c_str()), lastOrder);
        lastOrder = std::atoi(r["orderno"].c_str());
        const int world = std::atoi(r["categorynum"].c_str());
        // Positions and level numbers agree: the level selection relies on it.
        EXPECT_EQ(std::atoi(r["l_num"].c_str()), perWorld[world]++);
        statuses.insert(r["status"]);
    }
    ASSERT_EQ(perWorld.size(), 8u);
    for (const auto& [world, count] : perWorld) {
        EXPECT_GE(count, 6) << "world " << world;
        EXPECT_LE(count, 12) << "world " << world;
    }
    // Both values have to occur, so the packaged and the hosted case are each covered by at least
    // one level in the checks on disk.
    EXPECT_EQ(statuses, (std::set<std::string>{"0", "1"}));
}

// Status "0" means that each of the five files exists for each class. With any other status none
// of them may exist, so a leftover file of a hosted level fails the test just as a missing
// packaged one does.
TEST_F(CatalogueTest, EveryLevelIsPackagedOrHostedAndEveryAddressIsServed) {
    const std::vector<std::string> levelFiles = {"Level.csb", "Level.plist", "Level.png",
                                                 "LevelPos.plist", "levelBtn.png"};
    const std::string base = "{{BASE_URL}}";
    for (std::size_t i = 0; i < levels.size(); ++i) {
        Record& r = levels[i];
        SCOPED_TRACE("world " + r["categorynum"] + " level " + r["l_num"]);
        for (const std::string& cls : kClasses) {
            const std::string folder =
                kAssets + cls + "/LEVELS/" + r["categorynum"] + "/Level_" + r["l_num"] + "/";
            for (const std::string& file : levelFiles)
                EXPECT_EQ(std::filesystem::exists(folder + file), r["status"] == "0")
                    << folder + file;
        }
        for (const char* field : {"hdr_zip", "hd_zip", "sd_zip", "hdr_btn", "hd_btn", "sd_btn"}) {
            // Record i of the reply is taken to describe the same level as record i of the
            // packaged catalogue; the comparison of the two paths fails if the orders differ.
            const std::string& address = served[i][field];
            ASSERT_EQ(address.rfind(base, 0), 0u) << address;
            // What follows the placeholder begins the path below "files" and must also end the
            // packaged address. For a path of 30 characters and an address of 50, the comparison
            // starts at position 20. The length is tested first, since a shorter address would
            // make the unsigned subtraction wrap around.
            const std::string path = address.substr(base.size());
            // The packaged copy names the default server with the same path.
            EXPECT_TRUE(r[field].size() > path.size() &&
                        r[field].compare(r[field].size() - path.size(), path.size(), path) == 0)
                << r[field];
            EXPECT_TRUE(std::filesystem::is_regular_file(kServerContent + "files" + path)) << path;
        }
    }
}

// Worlds are judged by the packaged catalogue alone. The folder of a world must exist for each
// class exactly when its status is "0", and its six address fields are empty in that same case.
TEST_F(CatalogueTest, EveryWorldIsPackagedOrHostedWithItsArtwork) {
    for (Record& r : worlds) {
        SCOPED_TRACE("world " + r["l_num"]);
        for (const std::string& cls : kClasses)
            EXPECT_EQ(std::filesystem::is_directory(kAssets + cls + "/WORLDS/World_" + r["l_num"]),
                      r["status"] == "0");
        for (const char* field : {"hdr_zip", "hd_zip", "sd_zip", "hdr_btn", "hd_btn", "sd_btn"}) {
            if (r["status"] == "0") {
                EXPECT_EQ(r[field], "");  // nothing to fetch for a packaged world
                continue;
            }
            const std::string& address = r[field];
            // The server's name is cut off by searching for this folder, and the path kept from
            // its leading slash on is appended to "files". The check is fatal because substr would
            // throw on npos.
            const std::size_t path = address.find("/worlds/");
            ASSERT_NE(path, std::string::npos) << address;
            EXPECT_TRUE(
                std::filesystem::is_regular_file(kServerContent + "files" + address.substr(path)))
                << address;
        }
    }
}

// Folder numbers count from 0 while the column suffixes count from 1, so the app read from
// Appname_1 has its archive in More_0. Each app needs an archive for each class, whatever its
// "Enable" column says.
TEST(ConfigurationsTest, PromotedAppsHaveTheirPackagesForEveryClass) {
    const auto sizes = tableSizes(kAssets + "ModuleCommonResources/tableSizes.json");
    const auto apps = readTable(kAssets + "ModuleCommonResources/moreappsdata.json",
                                sizes.at("moreappssize"), {"Appname", "Enable"});
    ASSERT_EQ(apps.size(), 2u);
    for (std::size_t k = 0; k < apps.size(); ++k)
        for (const std::string& cls : kClasses) {
            const std::string zip =
                kServerContent + "files/zelparse/parseweb/vornaweb/QX7/MOREAPPS/More_" +
                std::to_string(k) + "/" + cls + "/More_" + std::to_string(k) + ".zip";
            std::string error;
            auto reader = engine::ZipReader::openFromBuffer(
                engine::FileUtils::getInstance()->getDataFromFile(zip), &error);
            // Fatal, because the reader is dereferenced right after; `error` supplies the reason
            // in the message.
            ASSERT_TRUE(reader) << zip << ": " << error;
            std::set<std::string> names;
            for (const engine::ZipEntry& entry : reader->entries())
                names.insert(entry.name);
            // Comparing whole sets means that an extra entry fails as well as a missing one, while
            // the order inside the archive does not matter.
            EXPECT_EQ(names, (std::set<std::string>{"Promotional.csb", "UI-1.plist", "UI-1.png"}))
                << zip;
        }
}

TEST(ConfigurationsTest, LanguageFilesCarryTheSameKeys) {
    std::vector<std::string> languages;
    for (const auto& entry : std::filesystem::directory_iterator(kAssets + "data"))
        if (entry.path().filename().string().rfind("GameText_", 0) == 0)
            languages.push_back(entry.path().string());
    // With a single language the English file would only be compared with itself.
    ASSERT_GE(languages.size(), 2u);
    rapidjson::Document english;
    ASSERT_TRUE(readJson(kAssets + "data/GameText_en.json", english));
    for (const std::string& path : languages) {
        rapidjson::Document doc;
        ASSERT_TRUE(readJson(path, doc)) << path;
        // An equal member count together with the presence of each English key rules out extra
        // keys as well, provided no key occurs twice in a file.
        EXPECT_EQ(doc.MemberCount(), english.MemberCount()) << path;
        for (const auto& m : english.GetObject())
            EXPECT_TRUE(doc.HasMember(m.name) && doc[m.name].IsString())
                << path << ": " << m.name.GetString();
    }
}

}  // namespace
