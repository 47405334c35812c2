/*
 * Turns registered ores, biomes and decorations into records that hold content ids instead of
 * names, with byte tables indexed by id for quick membership tests. Each resolve function asks a
 * NameResolver for every name it needs; the resolver logs what fails, and the caller then drops
 * the entry, field or cell. The resolver's set of logged texts is shared across the calls, so one
 * resolver reports the same problem once.
 */
#include "platform/mapgen/resolved.hpp"

#include <algorithm>

#include "platform/core/text.hpp"

namespace kel::mapgen {

namespace {

// The table ends at the largest id given: ids 3 and 5 make six bytes with 1 at positions 3 and 5.
// A reader must check the size before indexing, as ResolvedOre::replaces does.
std::vector<uint8_t> id_table(const std::vector<content_t>& ids) {
  std::vector<uint8_t> t;
  for (const content_t id : ids) {
    if (id >= t.size()) t.resize(size_t(id) + 1, 0);
    t[id] = 1;
  }
  return t;
}

std::vector<content_t> resolve_list(const std::vector<std::string>& names, NameResolver& r,
                                    const std::string& user) {
  std::vector<content_t> out;
  for (const std::string& n : names)
    if (const auto id = r.node(n, user)) out.push_back(*id);
  return out;
}

}  // namespace

// Air is answered before the registry is asked. The id is looked up by the definition's own name,
// not the one passed in, so an alias yields its target's id.
std::optional<content_t> NameResolver::try_node(const std::string& name) const {
  if (name == "air") return CONTENT_AIR;
  const ItemDef* def = items_.get_node_def(name);
  if (!def) return std::nullopt;
  return items_.content_id_for_write(def->name);
}

// The user is part of the text, and error() compares whole texts, so one bad name used by two
// rules is logged for both.
std::optional<content_t> NameResolver::node(const std::string& name, const std::string& user) {
  if (const auto id = try_node(name)) return id;
  const std::string target = items_.resolve_alias(name);
  error("Map generation: \"" + escape_control(name) + "\"" +
        (target != name ? " (an alias of \"" + escape_control(target) + "\")" : "") +
        " is not a registered node; " + user);
  return std::nullopt;
}

// Silence covers only a name that is neither an alias nor a known item. An alias that exists but
// leads to no node still logs through node().
std::optional<content_t> NameResolver::generator_node(const std::string& alias,
                                                      const std::string& user) {
  if (!items_.aliases().count(alias) && !items_.is_known(alias)) return std::nullopt;
  return node(alias, user);
}

void NameResolver::error(const std::string& text) {
  if (logged_.insert(text).second) log_.error(text);
}

// Covers the ids that exist at the time of the call, so it must be built again after more nodes
// are registered.
std::vector<uint8_t> replaceable_table(const ItemRegistry& items) {
  std::vector<uint8_t> t(items.content_count(), 0);
  t[CONTENT_AIR] = 1;
  for (size_t id = 0; id < t.size(); ++id)
    if (const ItemDef* d = items.node_def(content_t(id)); d && d->node.buildable_to) t[id] = 1;
  return t;
}

std::vector<ResolvedOre> resolve_ores(const std::vector<OreDef>& ores, NameResolver& names) {
  std::vector<ResolvedOre> out;
  for (size_t i = 0; i < ores.size(); ++i) {
    const OreDef& d = ores[i];
    // Messages count rules from 1, while r.index below keeps the position from 0.
    const std::string user = "ore rule " + std::to_string(i + 1) + " (" + d.ore + ")";
    const auto ore = names.node(d.ore, user + " is left out");
    if (!ore) continue;
    // An unknown name costs only itself; the rule is dropped when no name in the list resolves.
    const auto wherein = resolve_list(d.wherein, names, user + " does not replace it");
    if (wherein.empty()) {
      names.error("Map generation: " + user + " replaces no registered node and is left out");
      continue;
    }
    ResolvedOre r;
    r.index = i;
    r.blob = d.ore_type == "blob";
    r.ore = MapNode{*ore, 0, d.ore_param2.value_or(0)};
    // Tells an explicit param2 of 0 from none given, since r.ore holds 0 in both cases.
    r.set_param2 = d.ore_param2.has_value();
    r.wherein = id_table(wherein);
    r.scarcity = d.clust_scarcity;
    r.num_ores = d.clust_num_ores;
    r.size = d.clust_size;
    r.ranges.push_back({d.y_min, d.y_max});
    // Mirrors the range about y = 0: 10..50 adds -50..-10, with the bounds swapped so that lo
    // stays below hi.
    if (d.flags.find("absheight") != std::string::npos) r.ranges.push_back({-d.y_max, -d.y_min});
    r.noise = d.noise_params;
    r.threshold = d.noise_threshold;
    out.push_back(std::move(r));
  }
  return out;
}

// No biome is ever left out, so positions in the result match the registered list. The biome
// tables of resolve_decorations are indexed by those positions.
std::vector<ResolvedBiome> resolve_biomes(const std::vector<BiomeDef>& biomes,
                                          NameResolver& names) {
  std::vector<ResolvedBiome> out;
  for (const BiomeDef& b : biomes) {
    const std::string user = "biome " + b.name + " goes without it";
    // An unset field and an unresolved one both become CONTENT_IGNORE, but only the second logs an
    // error.
    const auto field = [&](const std::optional<std::string>& n) -> content_t {
      if (!n) return CONTENT_IGNORE;
      return names.node(*n, user).value_or(CONTENT_IGNORE);
    };
    ResolvedBiome r;
    r.name = b.name;
    r.dust = field(b.node_dust);
    r.top = field(b.node_top);
    r.filler = field(b.node_filler);
    r.stone = field(b.node_stone);
    r.water_top = field(b.node_water_top);
    // River water and riverbeds are accepted but unused: this generator makes no rivers.
    r.depth_top = r.top == CONTENT_IGNORE ? 0 : b.depth_top;
    // A layer without a node takes no depth: depth_filler 3 with an unknown filler becomes 0.
    r.depth_filler = r.filler == CONTENT_IGNORE ? 0 : b.depth_filler;
    r.depth_water_top = r.water_top == CONTENT_IGNORE ? 0 : b.depth_water_top;
    r.y_min = b.y_min;
    r.y_max = b.y_max;
    r.heat = b.heat_point;
    r.humidity = b.humidity_point;
    out.push_back(std::move(r));
  }
  return out;
}

ResolvedTemplate resolve_template(const Schematic& s, NameResolver& names,
                                  const std::string& user) {
  ResolvedTemplate t;
  t.size = s.size;
  t.cells.reserve(s.cells.size());
  for (const SchematicCell& c : s.cells) {
    ResolvedCell r;
    // A cell with chance 0 is never placed, so its name is not looked up and cannot log an error.
    if (!c.chance || *c.chance > 0) {
      if (const auto id = names.node(c.name, user)) {
        r.content = *id;
        const ItemDef* def = names.items().node_def(*id);
        r.facedir = def && def->node.paramtype2 == "facedir";
      }
    }
    r.param2 = c.param2;
    // 255 means certain and becomes -1, like a missing chance; 254 stays 254.
    r.chance = c.chance && *c.chance < 255 ? int16_t(*c.chance) : int16_t(-1);
    // Cells that stay CONTENT_IGNORE are kept too, or the later ones would shift out of their
    // places in the box.
    t.cells.push_back(r);
  }
  return t;
}

std::vector<ResolvedDecoration> resolve_decorations(
    const std::vector<RegisteredDecoration>& decorations, const std::vector<BiomeDef>& biomes,
    NameResolver& names) {
  std::vector<ResolvedDecoration> out;
  for (size_t i = 0; i < decorations.size(); ++i) {
    const DecorationDef& d = decorations[i].def;
    const std::string what = "decoration " + std::to_string(i + 1) + " (" + d.deco_type + " on " +
                             join(d.place_on, ", ") + ")";
    ResolvedDecoration r;
    // The key is the registration position, so leaving out an earlier decoration does not change
    // the random streams of later ones.
    r.key = int64_t(i);
    r.schematic = d.deco_type == "schematic";
    const auto place_on = resolve_list(d.place_on, names, what + " is not placed on it");
    if (place_on.empty()) {
      names.error("Map generation: " + what + " has no registered node to stand on; left out");
      continue;
    }
    r.place_on = id_table(place_on);
    r.sidelen = d.sidelen;
    r.noise = d.noise_params;
    r.fill_ratio = d.fill_ratio;
    if (!d.biomes.empty()) {
      r.biomes.assign(biomes.size(), 0);
      bool any = false;
      for (const std::string& name : d.biomes) {
        const auto it = std::find_if(biomes.begin(), biomes.end(),
                                     [&](const BiomeDef& b) { return b.name == name; });
        if (it == biomes.end()) {
          names.error("Map generation: \"" + escape_control(name) +
                      "\" is not a registered biome; " + what + " goes without it");
          continue;
        }
        r.biomes[size_t(it - biomes.begin())] = 1;
        any = true;
      }
      // Skipped rather than kept, because an empty table means any biome, which is what the
      // decoration would get when no biomes are registered.
      if (!any) continue;
    }
    r.y_min = d.y_min;
    r.y_max = d.y_max;
    if (!r.schematic) {
      const auto node = names.node(d.decoration, what + " is left out");
      if (!node) continue;
      r.node = *node;
      r.height = d.height;
      r.height_max = d.height_max;
      if (d.spawn_by) {
        const auto by = names.node(*d.spawn_by, what + " is left out");
        // An unknown spawn_by drops the decoration, since keeping it would lift the condition.
        if (!by) continue;
        r.spawn_by = *by;
        r.num_spawn_by = d.num_spawn_by;
      }
    } else {
      // Relies on registration having loaded the template of each schematic decoration.
      r.tmpl = resolve_template(*decorations[i].schematic, names, what + " leaves those cells out");
      const auto flags = parse_decoration_flags(d.flags).value_or(DecorationFlags{});
      r.center_x = flags.center_x;
      r.center_z = flags.center_z;
      r.rotation = parse_rotation(d.rotation).value_or(0);
    }
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace kel::mapgen
