#pragma once
// The base world's craft items: the lumps, ingots, crystals and other materials that ores
// drop and recipes name. Registered while the mod `default` loads, in its namespace.
#include "platform/api/engine_api.hpp"

namespace kel::packages::craftitems {

void register_craftitems(EngineApi& api);

}  // namespace kel::packages::craftitems
