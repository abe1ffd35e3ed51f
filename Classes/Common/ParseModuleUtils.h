// Converts JSON text into the engine's generic value tree, through the shared JSON reader.
#pragma once

#include "engine/base/Value.h"

class ParseModuleUtils {
  public:
    // The converted root, or the null value when text is null or does not parse within the
    // reader's limits. 32-bit integers -> integer, other numbers -> double, null -> "",
    // objects -> maps where a repeated key keeps the later member.
    static engine::Value convertDocumentToCObject(const char* text);
};
