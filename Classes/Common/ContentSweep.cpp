#include "Common/ContentSweep.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "Common/ArchiveInstaller.h"
#include "engine/base/Log.h"

namespace fs = std::filesystem;

namespace {

// The starting folder is depth 0, so folders up to six levels below it are swept.
constexpr int kMaxDepth = 6;

bool endsWith(const std::string& text, const std::string& suffix) {
    // The strict comparison leaves out a name that is nothing but the suffix, so withoutSuffix
    // never yields an empty name here.
    return text.size() > suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string withoutSuffix(const std::string& text, const std::string& suffix) {
    return text.substr(0, text.size() - suffix.size());
}

void sweepFolder(const fs::path& folder, int depth, bool recurse, ContentSweep::Report& report) {
    std::error_code ec;
    std::vector<fs::path> children;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        children.push_back(entry.path());
    }
    // Index loop: a folder put back under its own name is looked at again (a lone
    // "X.previous.previous" becomes "X.previous", then X, in one sweep).
    for (std::size_t i = 0; i < children.size(); ++i) {
        const fs::path child = children[i];
        const std::string name = child.filename().string();
        const bool isFolder = fs::is_directory(fs::symlink_status(child, ec));
        if (isFolder && endsWith(name, ".staging")) {
            // Unfinished, or the old version an exchange left behind: never the live copy.
            fs::remove_all(child, ec);
            ++report.removed;
        } else if (isFolder && endsWith(name, ".previous")) {
            const fs::path live = folder / withoutSuffix(name, ".previous");
            if (fs::exists(fs::symlink_status(live, ec))) {
                fs::remove_all(child, ec);  // the new version is in place
                ++report.removed;
            } else {
                fs::rename(child, live, ec);  // killed between the two renames
                if (!ec) {
                    ++report.restored;
                    children.push_back(live);  // its new name may need the same again
                }
            }
        } else if (!isFolder && ArchiveInstaller::isTemporaryName(name)) {
            fs::remove(child, ec);
            ++report.removed;
        } else if (isFolder && recurse && depth < kMaxDepth) {
            sweepFolder(child, depth + 1, recurse, report);
        }
    }
}

void logReport(const std::string& folder, const ContentSweep::Report& report) {
    if (report.restored > 0 || report.removed > 0) {
        engine::logInfo("ContentSweep: %s: %d interrupted installs undone, %d leftovers removed",
                        folder.c_str(), report.restored, report.removed);
    }
}

}  // namespace

namespace ContentSweep {

Report run(const std::string& folder) {
    Report report;
    sweepFolder(folder, 0, true, report);
    logReport(folder, report);
    return report;
}

Report runShallow(const std::string& folder) {
    Report report;
    sweepFolder(folder, 0, false, report);
    logReport(folder, report);
    return report;
}

}  // namespace ContentSweep
