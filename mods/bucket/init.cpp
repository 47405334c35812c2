/*
 * Turns a constant table of three items into craft-item definitions when load runs; mod_def hands
 * load over together with the dependency on default. Row holds what differs between the items, and
 * the loop sets what they share.
 */
#include "mods/bucket/init.hpp"

#include "platform/api/engine_api.hpp"

namespace mods::bucket {

namespace {

struct Row {
  const char* name;
  const char* description;
  const char* image;
  uint16_t stack_max;
  kel::Groups groups;
};

const Row kItems[] = {
    {"bucket:bucket_empty", "Empty Bucket", "bucket.png", 99, {}},
    {"bucket:bucket_water", "Water Bucket", "bucket_water.png", 1, {{"water_bucket", 1}}},
    {"bucket:bucket_river_water",
     "River Water Bucket",
     "bucket_river_water.png",
     1,
     {{"water_bucket", 1}}},
};

void load(kel::EngineApi& api) {
  for (const Row& row : kItems) {
    kel::ItemDef def;
    def.description = row.description;
    def.inventory_image = row.image;
    def.stack_max = row.stack_max;
    def.groups = row.groups;
    // Set for the filled buckets as well as the empty one, so that pointing with any of them in
    // hand can select a liquid node instead of passing through it.
    def.liquids_pointable = true;
    api.register_craftitem(row.name, std::move(def));
  }
}

}  // namespace

kel::ModDef mod_def() {
  kel::ModDef def;
  def.name = "bucket";
  def.depends = {"default"};
  def.load = load;
  return def;
}

}  // namespace mods::bucket
