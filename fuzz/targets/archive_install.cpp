// Fuzzes the archive installer as a level download uses it: the game's caps, its flush to disk,
// the button image moved in beside the archive's entries, over an installed older version.
// Aborts when anything is written outside the level's folder (or a link is made anywhere),
// when an install leaves other bytes than the archive holds (read back with the zip reader),
// or when an archive that did not install changed the older version.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "Common/ArchiveInstaller.h"
#include "FuzzSupport.h"
#include "engine/storage/ZipReader.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kButton = "levelBtn.png";
constexpr const char* kOldButton = "old button";
constexpr const char* kNewButton = "new button";

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Everything in the scratch folder must be the sentinel, the levels folder or what belongs to
// the level: its folder, the archive and button beside it, and the installer's staging or
// previous copies (all named from "Level_1").
void checkNothingOutside(const fs::path& scratch) {
    for (auto it = fs::recursive_directory_iterator(scratch);
         it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& path = it->path();
        if (it->is_symlink())
            fuzzsupport::fail("archive_install: a link was made at %s", path.c_str());
        const std::string name = path.lexically_relative(scratch).string();
        if (name == "sentinel" || name == "levels" || name == "levels/world" ||
            name.rfind("levels/world/Level_1", 0) == 0)
            continue;
        fuzzsupport::fail("archive_install: written outside the levels folder: %s", path.c_str());
    }
    if (fs::file_size(scratch / "sentinel") != 1)
        fuzzsupport::fail("archive_install: the sentinel file was changed");
}

// The older version the download replaces: installed as the game installs one.
void installOldVersion(const fs::path& level, const std::string& destination) {
    static const fs::path fixture = TANDORIX_FUZZ_FIXTURES "/OldLevel.zip";
    const std::string button = level.string() + ".old-button";
    if (!fuzzsupport::writeFile(button, kOldButton))
        fuzzsupport::fail("archive_install: cannot write the old button");
    ArchiveInstaller::Options options;
    options.version = 1;
    options.movedFiles.emplace_back(kButton, button);
    if (ArchiveInstaller::install(fixture.string(), destination, options) !=
        ArchiveInstaller::Result::Installed)
        fuzzsupport::fail("archive_install: the old version did not install");
}

void checkOldVersionKept(const fs::path& level, const std::string& destination) {
    if (ArchiveInstaller::installedVersion(destination) != 1 ||
        readFile(level / "Level.csb") != "old level" || readFile(level / kButton) != kOldButton)
        fuzzsupport::fail(
            "archive_install: an archive that did not install changed the "
            "installed version");
}

// Every file entry with a name of its own holds what the zip reader reads from it, and the
// button moved in holds its bytes unless the archive brought its own.
void checkInstalledAsRead(const std::string& archive, const fs::path& level) {
    if (ArchiveInstaller::installedVersion(level.string() + "/") != 2)
        fuzzsupport::fail("archive_install: installed without its version marker");
    std::string error;
    auto zip = engine::ZipReader::openFile(archive, &error);
    if (!zip)
        fuzzsupport::fail("archive_install: installed an archive the zip reader refuses: %s",
                          error.c_str());
    std::map<std::string, int> uses;
    for (const engine::ZipEntry& entry : zip->entries())
        ++uses[entry.name];
    for (std::size_t i = 0; i < zip->entries().size(); ++i) {
        const engine::ZipEntry& entry = zip->entries()[i];
        const std::string& name = entry.name;
        if (uses[name] > 1 || entry.isDirectory || ArchiveInstaller::isDirectory(name) ||
            name == ArchiveInstaller::kVersionMarker ||
            ArchiveInstaller::isTemporaryName(fs::path(name).filename().string()))
            continue;
        // A file whose folder the archive does not hold is skipped, as the content format
        // expects: nothing to compare.
        if (!fs::is_directory((level / name).parent_path()))
            continue;
        std::vector<uint8_t> expected;
        if (!zip->readEntry(i, expected, ArchiveInstaller::Limits().maxEntryBytes, &error))
            fuzzsupport::fail("archive_install: installed entry %s the zip reader refuses: %s",
                              name.c_str(), error.c_str());
        const std::string written = readFile(level / name);
        if (written.size() != expected.size() ||
            std::memcmp(written.data(), expected.data(), written.size()) != 0)
            fuzzsupport::fail("archive_install: %s holds %zu bytes other than its entry's %zu",
                              name.c_str(), written.size(), expected.size());
    }
    if (uses.count(kButton) == 0 && readFile(level / kButton) != kNewButton)
        fuzzsupport::fail("archive_install: the button image was not moved in");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const fs::path scratch = fuzzsupport::scratchFolder();
    static const bool prepared = fuzzsupport::writeFile(scratch / "sentinel", "s");
    if (!prepared)
        fuzzsupport::fail("archive_install: cannot write the sentinel");
    std::error_code ignored;
    fs::remove_all(scratch / "levels", ignored);
    fs::create_directories(scratch / "levels" / "world");
    const fs::path level = scratch / "levels" / "world" / "Level_1";
    const std::string destination = level.string() + "/";
    installOldVersion(level, destination);

    // As a download leaves them: the archive, and the button fetched beside it.
    const std::string archive = level.string() + ".zip";
    const std::string button = archive + ".button";
    if (!fuzzsupport::writeFile(archive, {reinterpret_cast<const char*>(data), size}) ||
        !fuzzsupport::writeFile(button, kNewButton))
        return 0;
    ArchiveInstaller::Options options;  // the game's caps, flushed to disk
    options.version = 2;
    options.movedFiles.emplace_back(kButton, button);
    const ArchiveInstaller::Result result =
        ArchiveInstaller::install(archive, destination, options);
    if (result == ArchiveInstaller::Result::Installed)
        checkInstalledAsRead(archive, level);
    else
        checkOldVersionKept(level, destination);
    checkNothingOutside(scratch);
    return 0;
}
