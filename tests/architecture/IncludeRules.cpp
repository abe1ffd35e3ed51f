/*
 * Turns a layer table into sets of reachable layers and tests a source tree against them. Parsing
 * reads the table, verifies that the lower layers it names exist and then works out, for each
 * layer, what it can reach directly or through others. The tree check gives each source file its
 * layer, resolves quoted includes to files of the repository and looks the pair of layers up. A
 * successful parse has to come first, because an object without layers claims no path and permits
 * no include.
 */
#include "IncludeRules.h"

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace architecture {
namespace {

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string word; in >> word;)
        out.push_back(word);
    return out;
}

bool claims(const std::string& entry, const std::string& path) {
    if (entry.size() > 2 && entry.compare(entry.size() - 2, 2, "/*") == 0) {
        const std::string folder = entry.substr(0, entry.size() - 1);
        return path.compare(0, folder.size(), folder) == 0 &&
               path.find('/', folder.size()) == std::string::npos;
    }
    // The slash required after the prefix keeps "engine/base" from claiming engine/baseline/X.h.
    return path == entry || (path.compare(0, entry.size(), entry) == 0 &&
                             path.size() > entry.size() && path[entry.size()] == '/');
}

// Libraries that only the engine may include.
bool engineOnlyHeader(const std::string& header) {
    static const std::vector<std::string> prefixes = {"SDL",       "curl/",   "zip.h",
                                                      "zipconf.h", "sqlite3", "pugixml"};
    // A prefix is enough, so "SDL" also catches SDL_image.h and "curl/" catches every header in
    // that folder.
    return std::any_of(prefixes.begin(), prefixes.end(), [&](const std::string& prefix) {
        return header.compare(0, prefix.size(), prefix) == 0;
    });
}

}  // namespace

// Layers are added to those already held, and a failed call can leave some behind, so each table
// needs a fresh object.
bool IncludeRules::parse(const std::string& markdown, std::string& error) {
    const std::string open = "```layers\n";
    const size_t begin = markdown.find(open);
    if (begin == std::string::npos) {
        error = "no ```layers block";
        return false;
    }
    // With no closing fence `end` is npos, the length becomes larger than what remains, and substr
    // takes the rest of the text.
    const size_t end = markdown.find("```", begin + open.size());
    std::istringstream block(markdown.substr(begin + open.size(), end - begin - open.size()));
    for (std::string line; std::getline(block, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        const size_t equals = line.find('=');
        // The colon is looked for after the equals sign, which splits "common = Classes/Common :
        // base" into name, paths and lower layers. Nothing need follow the colon; that is how the
        // lowest layer is written.
        const size_t colon = line.find(':', equals == std::string::npos ? 0 : equals);
        if (equals == std::string::npos || colon == std::string::npos) {
            error = "not 'name = paths : below' in the layers block: " + line;
            return false;
        }
        const auto name = words(line.substr(0, equals));
        if (name.size() != 1) {
            error = "a layer needs a one-word name: " + line;
            return false;
        }
        _layers.push_back({name[0], words(line.substr(equals + 1, colon - equals - 1)),
                           words(line.substr(colon + 1))});
    }
    // Built after the last push_back, because a growing vector may move its elements and leave
    // these pointers dangling.
    std::map<std::string, const Layer*> byName;
    for (const Layer& layer : _layers)
        byName[layer.name] = &layer;
    // Has to finish before the walk below, where looking up an undeclared name would insert a null
    // pointer and dereference it.
    for (const Layer& layer : _layers) {
        for (const std::string& lower : layer.below) {
            if (!byName.count(lower)) {
                error = "layer " + layer.name + " names an unknown layer " + lower;
                return false;
            }
        }
    }
    // Walks down from each layer with an explicit stack. The layer enters its own set first, which
    // is what permits includes within a layer. A layer already in the set is not expanded again,
    // so the walk ends even if the table contains a cycle.
    for (const Layer& layer : _layers) {
        std::set<std::string>& reach = _reach[layer.name];
        std::vector<std::string> todo = {layer.name};
        while (!todo.empty()) {
            const std::string next = todo.back();
            todo.pop_back();
            if (!reach.insert(next).second)
                continue;
            for (const std::string& lower : byName[next]->below)
                todo.push_back(lower);
        }
    }
    return true;
}

std::string IncludeRules::layerOf(const std::string& path) const {
    std::string best;
    size_t bestLength = 0;
    for (const Layer& layer : _layers) {
        for (const std::string& entry : layer.paths) {
            if (claims(entry, path) && entry.size() > bestLength) {
                best = layer.name;
                bestLength = entry.size();
            }
        }
    }
    return best;
}

bool IncludeRules::mayInclude(const std::string& from, const std::string& to) const {
    const auto found = _reach.find(from);
    return found != _reach.end() && found->second.count(to) > 0;
}

std::vector<Violation> checkTree(const fs::path& repo, const std::vector<std::string>& roots,
                                 const IncludeRules& rules) {
    // Group 1 is the opening < or quote and group 2 the target. Only blanks may precede the #, so
    // an include behind // is not matched.
    static const std::regex include(R"(^\s*#\s*include\s*([<"])([^">]+)[">])");
    // Quoted includes resolve against the including file's folder, the repository root and the
    // game's own include root, in that order, as the build's include paths do.
    const std::vector<fs::path> searchRoots = {repo, repo / "Classes"};
    std::vector<Violation> found;
    for (const std::string& root : roots) {
        if (!fs::exists(repo / root))
            continue;
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(repo / root)) {
            const std::string ext = entry.path().extension().string();
            if (entry.is_regular_file() && (ext == ".h" || ext == ".cpp" || ext == ".hpp"))
                files.push_back(entry.path());
        }
        // Directory iteration has no defined order; sorting makes the reports repeatable, by root,
        // then path, then line.
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            const std::string relative = fs::relative(file, repo).generic_string();
            const std::string from = rules.layerOf(relative);
            if (from.empty()) {
                found.push_back({relative, 0, "", "belongs to no layer"});
                continue;
            }
            std::ifstream in(file);
            int lineNumber = 0;
            for (std::string line; std::getline(in, line);) {
                ++lineNumber;
                std::smatch match;
                if (!std::regex_search(line, match, include))
                    continue;
                const std::string target = match[2];
                // Angle-bracket includes are tested only against the engine's libraries and never
                // take part in the layer check.
                if (match[1] == "<") {
                    if (engineOnlyHeader(target) && relative.rfind("engine/", 0) != 0) {
                        found.push_back(
                            {relative, lineNumber, line, "only the engine includes " + target});
                    }
                    continue;
                }
                std::string resolved;
                std::vector<fs::path> candidates = {file.parent_path() / target};
                for (const fs::path& base : searchRoots)
                    candidates.push_back(base / target);
                for (const fs::path& candidate : candidates) {
                    if (fs::exists(candidate)) {
                        // Removes any ".." from the candidate, so that an include such as
                        // "../base/Ref.h" gets the repository-relative form the table entries are
                        // compared with.
                        resolved =
                            fs::relative(fs::weakly_canonical(candidate), repo).generic_string();
                        break;
                    }
                }
                if (resolved.empty())
                    continue;  // not ours: a library's or a generated header
                const std::string to = rules.layerOf(resolved);
                // A target that exists but has no layer is reported too, as "(layer none)", so a
                // new folder cannot be used before the table mentions it.
                if (to.empty() || !rules.mayInclude(from, to)) {
                    found.push_back({relative, lineNumber, line,
                                     "layer " + from + " may not include " + resolved + " (layer " +
                                         (to.empty() ? "none" : to) + ")"});
                }
            }
        }
    }
    return found;
}

}  // namespace architecture
