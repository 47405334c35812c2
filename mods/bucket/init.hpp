#pragma once
// Buckets: the empty bucket and the water buckets. For now only the items, so that the recipes
// that name them can be crafted; taking and placing liquids comes with the liquid registry.
#include "platform/script/mods.hpp"

namespace mods::bucket {

kel::ModDef mod_def();

}  // namespace mods::bucket
