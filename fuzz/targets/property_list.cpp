// Fuzzes the XML property-list reader behind sprite sheets, particle files and level positions.
// Checks that no value read nests deeper than the reader's limit.
#include <cstdint>
#include <utility>
#include <vector>

#include "FuzzSupport.h"
#include "engine/storage/PropertyListReader.h"

namespace {

constexpr int kMaxDepth = 64;  // the reader's nesting limit

// Walks the value without recursion; its deepest container level.
int depthOf(const engine::Value& root) {
    std::vector<std::pair<const engine::Value*, int>> pending{{&root, 1}};
    int deepest = 0;
    while (!pending.empty()) {
        const auto [value, depth] = pending.back();
        pending.pop_back();
        if (value->getType() == engine::Value::Type::VECTOR) {
            deepest = std::max(deepest, depth);
            for (const engine::Value& item : value->asValueVector())
                pending.emplace_back(&item, depth + 1);
        } else if (value->getType() == engine::Value::Type::MAP) {
            deepest = std::max(deepest, depth);
            for (const auto& [key, item] : value->asValueMap())
                pending.emplace_back(&item, depth + 1);
        }
    }
    return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const engine::Value root =
        engine::readPropertyList(reinterpret_cast<const char*>(data), size, "fuzz.plist");
    const int depth = depthOf(root);
    if (depth > kMaxDepth + 1)
        fuzzsupport::fail("property_list: values nest %d levels deep", depth);
    return 0;
}
