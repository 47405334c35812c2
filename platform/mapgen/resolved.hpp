#pragma once
// The registrations with their node names turned into content ids. Names are resolved when
// the first chunk is generated (after every mod has loaded) and again whenever the
// registrations change; a name that does not resolve to a registered node logs one error and
// the rule, field or cell that needs it is left out.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/items/registry.hpp"
#include "platform/mapgen/biome_index.hpp"
#include "platform/mapgen/noise.hpp"
#include "platform/mapgen/registry.hpp"
#include "platform/script/log.hpp"
#include "platform/world/map_block.hpp"

namespace kel::mapgen {

class NameResolver {
 public:
  NameResolver(const ItemRegistry& items, Log& log) : items_(items), log_(log) {}
  // The content id of a registered node (or "air") after aliases; else an error naming the
  // user (logged once per name and user) and nothing.
  std::optional<content_t> node(const std::string& name, const std::string& user);
  // Without an error when the name does not resolve.
  std::optional<content_t> try_node(const std::string& name) const;
  // A generator alias ("mapgen_stone"): like node(), but silent when no mod registered the
  // alias at all (a game without map generation content gets an empty world).
  std::optional<content_t> generator_node(const std::string& alias, const std::string& user);
  void error(const std::string& text);
  const ItemRegistry& items() const { return items_; }

 private:
  const ItemRegistry& items_;
  Log& log_;
  std::set<std::string> logged_;
};

struct HeightRange {
  int32_t lo, hi;
};

struct ResolvedOre {
  size_t index = 0;  // in registration order
  bool blob = false;
  MapNode ore;
  bool set_param2 = false;
  std::vector<uint8_t> wherein;  // by content id: 1 where the ore may go
  int32_t scarcity = 1, num_ores = 1, size = 1;
  std::vector<HeightRange> ranges;
  std::optional<NoiseParams> noise;
  double threshold = 0;
  bool replaces(content_t c) const { return c < wherein.size() && wherein[c]; }
};

struct ResolvedCell {
  content_t content = CONTENT_IGNORE;  // ignore: never placed (chance 0 or unknown name)
  uint8_t param2 = 0;
  int16_t chance = -1;  // -1: always; 1..254: placed with chance/255
  bool facedir = false;
};

struct ResolvedTemplate {
  NodePos size{};
  std::vector<ResolvedCell> cells;  // in the order of Schematic::cells
};

struct ResolvedDecoration {
  int64_t key = 0;  // seeds its random streams: registration index, or a generator's own key
  bool schematic = false;
  std::vector<uint8_t> place_on;  // by content id
  int32_t sidelen = 16;
  std::optional<NoiseParams> noise;
  double fill_ratio = 0;
  std::vector<uint8_t> biomes;  // by biome index; empty: any
  uint8_t regions = 0;          // a generator's own surface kinds (bit mask); 0: any
  int32_t y_min = -31000, y_max = 31000;
  // simple
  content_t node = CONTENT_IGNORE;
  int32_t height = 1, height_max = 0;
  content_t spawn_by = CONTENT_IGNORE;
  int32_t num_spawn_by = -1;
  // schematic
  ResolvedTemplate tmpl;
  bool center_x = false, center_z = false;
  int rotation = 0;  // quarter turns; -1 random
  bool on(content_t c) const { return c < place_on.size() && place_on[c]; }
  // How far (in x or z) its nodes may lie from the column it is placed on.
  int32_t reach() const { return schematic ? std::max(tmpl.size.x, tmpl.size.z) : 0; }
};

// Per content id: what a template's cell may replace (air and buildable_to nodes).
std::vector<uint8_t> replaceable_table(const ItemRegistry& items);

std::vector<ResolvedOre> resolve_ores(const std::vector<OreDef>& ores, NameResolver& names);
std::vector<ResolvedBiome> resolve_biomes(const std::vector<BiomeDef>& biomes, NameResolver& names);
ResolvedTemplate resolve_template(const Schematic& s, NameResolver& names, const std::string& user);
std::vector<ResolvedDecoration> resolve_decorations(
    const std::vector<RegisteredDecoration>& decorations, const std::vector<BiomeDef>& biomes,
    NameResolver& names);

}  // namespace kel::mapgen
