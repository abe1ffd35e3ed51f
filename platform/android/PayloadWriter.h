// PayloadWriter: bridge parameters as the JSON text that crosses to Java (rapidjson).
#pragma once

#include <string>

#include "engine/base/Value.h"

namespace PayloadWriter {

// Compact JSON of the dictionary (integers stay integers; doubles keep full precision).
std::string toJson(const engine::ValueMap& parameters);

}  // namespace PayloadWriter
