// Converts JSON text into the engine's generic value tree.
#pragma once

#include <rapidjson/document.h>

#include "engine/base/Value.h"

class ParseModuleUtils {
  public:
    // The converted root, or the null value when text is null or does not parse.
    static engine::Value convertDocumentToCObject(const char* text);
    // 32-bit integers -> integer, other numbers -> double, null -> "", objects -> maps where a
    // repeated key keeps the later member.
    static engine::Value parse(const rapidjson::Value& value);
};
