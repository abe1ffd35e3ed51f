// The source tree keeps the include order that docs/architecture.md declares: no code includes
// a layer above its own, and only the engine includes SDL, libcurl, libzip, SQLite or pugixml.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "IncludeRules.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty text; for the layer table, parse then reports the
// missing block.
std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// An ofstream does not create folders, so the parents are made first. The temporary stream closes
// at the end of its statement, which puts the text on disk before checkTree reads it.
void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

std::string describe(const std::vector<architecture::Violation>& violations) {
    std::string text;
    for (const auto& v : violations)
        text += v.file + ":" + std::to_string(v.line) + ": " + v.why + "\n";
    return text;
}

const std::vector<std::string> kCheckedRoots = {"engine", "Classes", "platform", "apps"};

TEST(IncludeOrder, TheTreeKeepsTheDeclaredLayers) {
    const fs::path repo = TANDORIX_SOURCE_DIR;
    architecture::IncludeRules rules;
    std::string error;
    // This must stop the test: without layers every file would be reported as belonging to none,
    // which would bury the real cause.
    ASSERT_TRUE(rules.parse(readFile(repo / "docs/architecture.md"), error)) << error;
    const auto violations = architecture::checkTree(repo, kCheckedRoots, rules);
    EXPECT_TRUE(violations.empty()) << describe(violations);
}

// The checker itself, on a small tree with one planted back-edge of each kind.
TEST(IncludeOrder, APlantedBackEdgeIsReported) {
    // mkdtemp replaces the six X in place, so it needs a writable buffer; afterwards `pattern`
    // holds the name of the new folder.
    std::string pattern = (fs::path(testing::TempDir()) / "include-order-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path repo = pattern;
    architecture::IncludeRules rules;
    std::string error;
    ASSERT_TRUE(
        rules.parse("```layers\n"
                    "base   = engine/base     :\n"
                    "common = Classes/Common  : base\n"
                    "scenes = Classes/Scenes  : common\n"
                    "top    = Classes/*       : scenes\n"
                    "```\n",
                    error))
        << error;
    writeFile(repo / "engine/base/Ref.h", "#include <vector>\n");
    writeFile(repo / "Classes/Common/Utility.h", "#include \"engine/base/Ref.h\"\n");
    writeFile(repo / "Classes/Scenes/Menu.h", "#include \"Common/Utility.h\"\n");
    writeFile(repo / "Classes/Top.h", "#include \"Scenes/Menu.h\"\n");
    // The tree has to pass before anything is planted, otherwise the three violations below would
    // prove nothing.
    EXPECT_TRUE(architecture::checkTree(repo, {"engine", "Classes"}, rules).empty());

    writeFile(repo / "Classes/Common/Back.cpp",
              "#include \"Common/Utility.h\"\n#include \"Scenes/Menu.h\"\n");
    writeFile(repo / "Classes/Scenes/Window.cpp", "#include <SDL.h>\n");
    writeFile(repo / "Classes/Stray/Lost.h", "\n");
    const auto violations = architecture::checkTree(repo, {"engine", "Classes"}, rules);
    // Fatal, because the elements are indexed next. Their positions are fixed since checkTree
    // sorts the files of a root.
    ASSERT_EQ(violations.size(), 3u) << describe(violations);
    EXPECT_EQ(violations[0].file, "Classes/Common/Back.cpp");
    EXPECT_EQ(violations[0].line, 2);
    EXPECT_NE(violations[0].why.find("may not include Classes/Scenes/Menu.h"), std::string::npos);
    EXPECT_EQ(violations[1].file, "Classes/Scenes/Window.cpp");
    EXPECT_EQ(violations[2].file, "Classes/Stray/Lost.h");
    EXPECT_EQ(violations[2].why, "belongs to no layer");
    fs::remove_all(repo);
}

TEST(IncludeOrder, ABadTableIsRefused) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"no block here", "no ```layers block"},
        {"```layers\nbase = engine/base : nowhere\n```\n", "unknown layer nowhere"},
        {"```layers\nbase engine/base\n```\n", "not 'name = paths : below'"},
    };
    // A new IncludeRules for each case, since parse adds to the layers an object already holds.
    for (const auto& [text, expected] : cases) {
        architecture::IncludeRules rules;
        std::string error;
        EXPECT_FALSE(rules.parse(text, error)) << text;
        EXPECT_NE(error.find(expected), std::string::npos) << error;
    }
}

}  // namespace
