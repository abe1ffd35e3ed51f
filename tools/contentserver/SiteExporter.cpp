#include "SiteExporter.h"

#include "engine/storage/Sha256.h"

#include <cstring>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool writeFile(const fs::path& file, const std::string& body, std::string& error) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(body.data(), static_cast<std::streamsize>(body.size()));
    out.close();
    if (ec || !out) {
        error = "cannot write '" + file.string() + "'";
        return false;
    }
    return true;
}

constexpr const char* kHashSuffix = ".sha256";

// A hash file of an archive that is exported too: the export writes its own from the bytes it
// publishes, so a stale one in the content folder cannot go out.
bool isHashOfArchive(const fs::path& file) {
    const std::string name = file.string();
    const std::string archiveSuffix = std::string(".zip") + kHashSuffix;
    if (name.size() <= archiveSuffix.size() ||
        name.compare(name.size() - archiveSuffix.size(), archiveSuffix.size(), archiveSuffix) !=
            0) {
        return false;
    }
    std::error_code ec;
    return fs::is_regular_file(name.substr(0, name.size() - std::strlen(kHashSuffix)), ec);
}

}  // namespace

bool exportSite(const ContentFolder& content, const fs::path& outDir, const std::string& baseUrl,
                size_t& count, std::string& error) {
    count = 0;
    for (const ProtocolRequest& request : ContentFolder::protocolRequests()) {
        const auto reply = content.reply(request, baseUrl);
        if (!reply) {
            continue;
        }
        // The request path is absolute; drop its leading slash to place it inside outDir.
        if (!writeFile(outDir / request.path().substr(1), reply->body, error)) {
            return false;
        }
        ++count;
    }

    std::error_code ec;
    if (!fs::is_directory(content.filesRoot(), ec)) {
        return true;
    }
    for (auto it = fs::recursive_directory_iterator(content.filesRoot(), ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path relative = fs::relative(it->path(), content.filesRoot(), ec);
        // The same rule as serving: only regular files that stay inside files/.
        if (ec || !content.staticFile("/" + relative.generic_string())) {
            ec.clear();
            continue;
        }
        const fs::path target = outDir / relative;
        if (isHashOfArchive(it->path())) {
            ec.clear();
            continue;  // written below from the exported archive itself
        }
        fs::create_directories(target.parent_path(), ec);
        fs::copy_file(it->path(), target, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            error = "cannot copy '" + it->path().string() + "' to '" + target.string() +
                    "': " + ec.message();
            return false;
        }
        ++count;
        if (target.extension() == ".zip") {
            const std::string hash = engine::Sha256::ofFile(target.string());
            if (hash.empty() ||
                !writeFile(target.string() + kHashSuffix,
                           hash + "  " + target.filename().string() + "\n", error)) {
                error = "cannot hash '" + target.string() + "'";
                return false;
            }
            ++count;
        }
    }
    if (ec) {
        error = "cannot list '" + content.filesRoot().string() + "': " + ec.message();
        return false;
    }
    return true;
}
