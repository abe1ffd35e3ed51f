// Include-order rules: the layers of the source tree, read from the table in
// docs/architecture.md, and the check of every quoted #include line against them.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace architecture {

struct Layer {
    std::string name;
    // Folder prefixes ("engine/core"), single files, or "folder/*" for the files directly in
    // a folder; the longest match decides a file's layer.
    std::vector<std::string> paths;
    std::vector<std::string> below;
};

class IncludeRules {
  public:
    // Reads the ```layers block of a markdown text. Returns false with `error` set when the
    // block is missing or names an unknown layer.
    bool parse(const std::string& markdown, std::string& error);

    // The layer a repository-relative path belongs to, or "" when none claims it.
    std::string layerOf(const std::string& path) const;
    // Whether code of layer `from` may include code of layer `to` (itself, or any layer it
    // reaches through "below").
    bool mayInclude(const std::string& from, const std::string& to) const;

    const std::vector<Layer>& layers() const { return _layers; }

  private:
    std::vector<Layer> _layers;
    std::map<std::string, std::set<std::string>> _reach;
};

struct Violation {
    std::string file;
    int line = 0;
    std::string text;
    std::string why;
};

// Checks every source file under `roots` (repository-relative) of the tree at `repo`.
std::vector<Violation> checkTree(const std::filesystem::path& repo,
                                 const std::vector<std::string>& roots, const IncludeRules& rules);

}  // namespace architecture
