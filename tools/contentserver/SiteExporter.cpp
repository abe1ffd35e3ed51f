#include "SiteExporter.h"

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
        fs::create_directories(target.parent_path(), ec);
        fs::copy_file(it->path(), target, fs::copy_options::overwrite_existing, ec);
        if (ec) {
            error = "cannot copy '" + it->path().string() + "' to '" + target.string() +
                    "': " + ec.message();
            return false;
        }
        ++count;
    }
    if (ec) {
        error = "cannot list '" + content.filesRoot().string() + "': " + ec.message();
        return false;
    }
    return true;
}
